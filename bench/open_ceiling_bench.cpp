// open_ceiling_bench: the largest store the module handles in one process,
// as the host's sequence reaches it: Open of the store file, then one
// one-entry delta.
//
// For each store size (default 100,000 to 800,000 entries, each double the
// last) a child process writes the store file as the module writes it (the
// store generator's text parsed and printed in the indented form), then a
// fresh child process, which holds nothing else, runs Open and the delta and
// reports:
//   result          "ok", or which step failed and how (its result, or the
//                   signal that ended the process);
//   wall time       of Open, and of the delta;
//   peak address    VmPeak of /proc/self/status after each step: the whole
//   space           process, what a 32-bit process runs out of first;
//   peak resident   VmHWM, likewise;
// each beside the exponent of the last doubling (1: linear). The build's
// address space is the only limit: an i386 build runs with its 4 GB.
//
// Usage: open_ceiling_bench [--entries N,N,...] [--directory DIR]
//                           [--layout own|compact|tabs]
// It works in a fresh directory created in DIR (default: the working
// directory) and removes it at the end. A size whose store file cannot be
// made (the writing child runs out of memory) ends the run: the table holds
// every size finished, and a line names the one not made.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bench_support.h"
#include "module/module.h"
#include "store/file_names.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::bench {
namespace {

// How the store file is laid out: as the module writes it, or as another
// program may have: one compact line, or indented with tabs. Only the
// module's own layout loads as its print byte for byte.
enum class Layout { Own, Compact, Tabs };

struct Options {
  std::vector<uint32_t> entries = {100000, 200000, 400000, 800000};
  std::string directory = ".";
  Layout layout = Layout::Own;
};

const char* LayoutName(Layout layout) {
  return layout == Layout::Own ? "own" : layout == Layout::Compact ? "compact" : "tabs";
}

// Each indent of four blanks at the start of a line becomes one tab, in place.
void IndentWithTabs(std::string& text) {
  size_t out = 0;
  bool lineStart = true;
  for (size_t in = 0; in < text.size();) {
    if (lineStart && text.compare(in, 4, "    ") == 0) {
      text[out++] = '\t';
      in += 4;
      continue;
    }
    lineStart = text[in] == '\n';
    text[out++] = text[in++];
  }
  text.resize(out);
}

// What the measuring child sends back, one record per step.
struct StepReport {
  int result = -1;  // the step's own result (0: success)
  double seconds = 0;
  double peakKilobytes = 0;      // VmPeak after the step
  double residentKilobytes = 0;  // VmHWM after the step
};

struct ChildReport {
  StepReport open;
  StepReport delta;
  bool deltaRan = false;
};

// How a child process ended: empty when it exited with 0.
std::string Ending(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? std::string() : "exit " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "ended";
}

// The generated store's text parsed and printed in the layout, into the
// store file.
void WriteGeneratedStore(uint32_t entries, Layout layout) {
  xml::Document generated;
  {
    const std::string text = generator::GenerateStoreText({entries, 1});
    if (!xml::ParseText(generated, text.c_str())) {
      Fail(std::string("generated store: ") + generated.ErrorDesc());
    }
  }
  // Sized beforehand: a text grown by doubling would hold up to twice
  // itself while it grows.
  xml::TextFormSizes sizes = xml::EstimateTextFormSizes(generated);
  sizes.indented += sizes.indented / 16;
  sizes.compact += sizes.compact / 16;
  std::string printed;
  if (layout == Layout::Compact) {
    xml::PrintTextForms(generated, &printed, nullptr, {sizes.compact, 0});
  } else {
    xml::PrintTextForms(generated, nullptr, &printed, {0, sizes.indented});
    if (layout == Layout::Tabs) IndentWithTabs(printed);
  }
  WriteFileOrFail(StoreFileName, printed);
}

// The exit status of a child that ran out of memory, and the result of a
// step that did.
constexpr int OutOfMemoryExit = 3;
constexpr int OutOfMemoryResult = -2;

// Writes the store file of a generated store of entries entries, as the
// module prints it, from a child process of its own, so that the measuring
// child forks from a parent that never held a store. Returns "" when it was
// written, else how the writing child ended.
std::string WriteStoreFile(uint32_t entries, Layout layout) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) Fail("cannot fork");
  if (child == 0) {
    try {
      WriteGeneratedStore(entries, layout);
    } catch (const std::bad_alloc&) {
      ::_exit(OutOfMemoryExit);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) Fail("waitpid");
  if (WIFEXITED(status) && WEXITSTATUS(status) == OutOfMemoryExit) return "out of memory";
  return Ending(status);
}

StepReport Step(const std::function<int()>& body) {
  StepReport report;
  const double start = Now();
  report.result = body();
  report.seconds = Now() - start;
  report.peakKilobytes = static_cast<double>(StatusKilobytes("VmPeak:"));
  report.residentKilobytes = static_cast<double>(StatusKilobytes("VmHWM:"));
  return report;
}

// One size: Open and then the delta in a fresh child. The report tells
// what it reached; ending how the child ended.
struct SizeResult {
  uint32_t entries = 0;
  size_t fileBytes = 0;
  ChildReport report;
  bool reported = false;
  std::string ending;
  // How the child writing the store file ended when it could not ("" when
  // it wrote it): nothing was measured.
  std::string notMade;
};

SizeResult MeasureSize(uint32_t entries, Layout layout) {
  SizeResult result;
  result.entries = entries;
  result.notMade = WriteStoreFile(entries, layout);
  if (!result.notMade.empty()) {
    std::remove(StoreFileName);
    return result;
  }
  FILE* file = std::fopen(StoreFileName, "rb");
  if (file != nullptr) {
    std::fseek(file, 0, SEEK_END);
    result.fileBytes = static_cast<size_t>(std::ftell(file));
    std::fclose(file);
  }
  generator::DeltaShape shape;
  shape.store = {entries, 1};
  shape.entries = 1;
  shape.seed = 1001;
  const std::string delta = generator::GenerateDeltaText(shape);

  int channel[2];
  CheckCall(::pipe(channel), "pipe");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) Fail("cannot fork");
  if (child == 0) {
    ::close(channel[0]);
    // Each step's record goes out as soon as it is taken: a process that
    // dies in the delta still tells how its Open went.
    Module module;
    module.Load(AcceptingHost);
    // The entry points answer -1 for what throws out of the module; here it
    // is told apart.
    const StepReport open = Step([&] {
      try {
        return module.Open();
      } catch (const std::bad_alloc&) {
        return OutOfMemoryResult;
      }
    });
    if (::write(channel[1], &open, sizeof open) != static_cast<ssize_t>(sizeof open)) _exit(1);
    if (open.result != 0) _exit(0);
    const StepReport merged =
        Step([&] { return module.MergeDelta(delta.data(), static_cast<uint32_t>(delta.size())); });
    if (::write(channel[1], &merged, sizeof merged) != static_cast<ssize_t>(sizeof merged)) {
      _exit(1);
    }
    _exit(0);
  }
  ::close(channel[1]);
  const auto readStep = [&](StepReport& step) {
    return ::read(channel[0], &step, sizeof step) == static_cast<ssize_t>(sizeof step);
  };
  result.reported = readStep(result.report.open);
  result.report.deltaRan = result.reported && readStep(result.report.delta);
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) Fail("waitpid");
  result.ending = Ending(status);
  std::remove(StoreFileName);
  return result;
}

std::string Outcome(const SizeResult& r) {
  if (!r.reported) return "Open failed: " + (r.ending.empty() ? "no report" : r.ending);
  if (r.report.open.result == OutOfMemoryResult) {
    return "Open ran out of memory (its entry point answers -1)";
  }
  if (r.report.open.result != 0) {
    return "Open returned " + std::to_string(r.report.open.result);
  }
  if (!r.report.deltaRan) return "delta failed: " + (r.ending.empty() ? "no report" : r.ending);
  if (r.report.delta.result != 0) {
    return "delta returned " + std::to_string(r.report.delta.result);
  }
  return "ok";
}

// The figure, and beside it the exponent of the doubling from the size
// before (log2 of the ratio, against log2 of the sizes' ratio).
std::string WithGrowth(const std::string& figure, double value, double before, double sizeRatio) {
  if (before <= 0 || value <= 0) return figure;
  char text[96];
  std::snprintf(text, sizeof text, "%s (%.2f)", figure.c_str(),
                std::log2(value / before) / std::log2(sizeRatio));
  return text;
}

std::string Kilobytes(double kilobytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB", kilobytes / 1024.0);
  return text;
}

// A column of the table: one figure of one step.
struct Column {
  bool delta;  // of the delta, else of Open
  double StepReport::*figure;
  std::string (*format)(double);
};

std::string SecondsCell(double seconds) { return Seconds(seconds); }

void PrintResults(const std::vector<SizeResult>& all, Layout layout) {
  std::printf(
      "\nOpen of a store file in the %s layout, then a one-entry delta, each size in a fresh "
      "process; peaks are the process's own (VmPeak, VmHWM) after each step; in parentheses "
      "the exponent of the last doubling (1: linear)\n\n",
      LayoutName(layout));
  std::printf(
      "| entries | store file | result | Open | delta | peak address space after Open | "
      "after delta | peak resident after Open | after delta |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  const Column columns[] = {
      {false, &StepReport::seconds, SecondsCell},
      {true, &StepReport::seconds, SecondsCell},
      {false, &StepReport::peakKilobytes, Kilobytes},
      {true, &StepReport::peakKilobytes, Kilobytes},
      {false, &StepReport::residentKilobytes, Kilobytes},
      {true, &StepReport::residentKilobytes, Kilobytes},
  };
  // The step's record, when the child sent it.
  const auto step = [](const SizeResult& r, bool delta) -> const StepReport* {
    if (delta) return r.report.deltaRan ? &r.report.delta : nullptr;
    return r.reported ? &r.report.open : nullptr;
  };
  for (size_t i = 0; i < all.size(); ++i) {
    const SizeResult& r = all[i];
    if (!r.notMade.empty()) continue;
    std::printf("| %s | %s | %s |", Thousands(r.entries).c_str(), Megabytes(r.fileBytes).c_str(),
                Outcome(r).c_str());
    for (const Column& column : columns) {
      const StepReport* now = step(r, column.delta);
      const StepReport* before = i > 0 ? step(all[i - 1], column.delta) : nullptr;
      if (now == nullptr) {
        std::printf(" – |");
        continue;
      }
      const double value = now->*column.figure;
      const double sizeRatio =
          i > 0 ? static_cast<double>(r.entries) / static_cast<double>(all[i - 1].entries) : 2;
      std::printf(" %s |", WithGrowth(column.format(value), value,
                                      before != nullptr ? before->*column.figure : 0, sizeRatio)
                               .c_str());
    }
    std::printf("\n");
  }
  for (const SizeResult& r : all) {
    if (r.notMade.empty()) continue;
    std::printf("\nstore of %s entries: not measured, its store file could not be made (%s)\n",
                Thousands(r.entries).c_str(), r.notMade.c_str());
  }
}

Layout LayoutNamed(const std::string& name) {
  for (const Layout layout : {Layout::Own, Layout::Compact, Layout::Tabs}) {
    if (name == LayoutName(layout)) return layout;
  }
  Fail("--layout takes own, compact or tabs, not " + name);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  ReadOptions(argc, argv,
              {{"--entries", [&](const char* value) { options.entries = ParseCountList(value); }},
               {"--directory", [&](const char* value) { options.directory = value; }},
               {"--layout", [&](const char* value) { options.layout = LayoutNamed(value); }}},
              "usage: open_ceiling_bench [--entries N,N,...] [--directory DIR] "
              "[--layout own|compact|tabs]\n"
              "  --entries   store sizes, entries in the largest section "
              "(100000,200000,400000,800000)\n"
              "  --directory where the scratch directory is made (the working directory)\n"
              "  --layout    of the store file: as the module writes it (own), one compact\n"
              "              line, or indented with tabs\n");
  return options;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const ScratchDirectory scratch(options.directory, "open_ceiling_bench");
  PrintMachine(".");
  std::vector<SizeResult> all;
  for (uint32_t entries : options.entries) {
    std::fprintf(stderr, "store of %u entries...\n", entries);
    all.push_back(MeasureSize(entries, options.layout));
    // A larger one could not be made either.
    if (!all.back().notMade.empty()) break;
  }
  PrintResults(all, options.layout);
  return 0;
}

}  // namespace
}  // namespace ambrel::bench

int main(int argc, char** argv) { return ambrel::bench::Main(argc, argv); }
