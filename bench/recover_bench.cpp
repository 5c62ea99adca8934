// recover_bench: how much of a damaged store file the emulator's recovery
// (ambrel-host recover) brings back, beside the general-purpose recovery
// of xmllint --recover, and what the recovery costs as the store grows.
//
// Each store is generated (the store generator, tools/store-generator/),
// printed as the store file holds it and laid out as an editor or a tool
// may leave it (CR LF line ends, tabs, two-blank indents, one line;
// bench/recovery_support.h); first each layout whole, and the layout
// xmllint --format gives. Each damaged copy has one fault of a model at a
// place drawn from its seed (bench/damage_generator.h):
//   one changed byte at 100 places, a page of zeros, a cut and a garbage
//   run at 20 each, a block written twice, a block missing and a child
//   element's tag at 10 each.
// Both recovered texts are scored the same way (bench/recovery_support.h):
// the untouched entries (those whose bytes the damage did not touch) that
// came back as the module prints them, the entries in the output that the
// original does not hold (altered: the damage changed their bytes and left
// whole elements) and, in brackets, those of them that are not bytes of the
// damaged file either (invented); misplaced: entries of the original put
// under another container or account tree. "below xmllint" counts the
// copies of which xmllint brought back more untouched entries.
//
// The times are medians over damaged copies at four sizes, each double the
// last, with the peak memory of the recovery and the file it reads;
// beside the largest, the exponent of the last doubling (1: linear).
//
// Usage: recover_bench [--entries N,N,...] [--time-entries N,N,N,N] [--jobs J]
//                      [--directory DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "damage_generator.h"
#include "recovery_support.h"
#include "store_generator.h"
#include "store_recovery.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::bench {
namespace {

constexpr const char* Xmllint = "/usr/bin/xmllint";

size_t PlacesOf(DamageModel model) {
  switch (model) {
    case DamageModel::ChangedByte:
      return 100;
    case DamageModel::ZeroPage:
    case DamageModel::Truncation:
    case DamageModel::Garbage:
      return 20;
    case DamageModel::RepeatedBlock:
    case DamageModel::MissingBlock:
    case DamageModel::ChildTag:
      return 10;
  }
  return 0;
}

std::string StoreFileText(uint32_t entries) {
  xml::Document document;
  generator::StoreShape shape;
  shape.entries = entries;
  if (!xml::ParseText(document, generator::GenerateStoreText(shape).c_str()))
    Fail("generated store");
  return xml::IndentedText(document);
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// xmllint --recover over the damaged bytes, as a child process; returns its
// output and sets seconds to the time it took.
std::string XmllintRecover(const std::string& damaged, const std::string& name, double& seconds) {
  const std::string input = name + ".xml";
  const std::string output = name + ".xmllint";
  WriteFileOrFail(input, damaged);
  const double start = Now();
  const std::string command =
      std::string(Xmllint) + " --recover " + input + " > " + output + " 2>/dev/null";
  const int status = std::system(command.c_str());
  seconds = Now() - start;
  if (status == -1) Fail("cannot run " + std::string(Xmllint));
  std::string text = ReadFileOrEmpty(output);
  std::remove(input.c_str());
  std::remove(output.c_str());
  return text;
}

struct Trial {
  RecoveryScore ours;
  RecoveryScore xmllint;
  double oursSeconds = 0;
  double xmllintSeconds = 0;
};

Trial RunTrial(const std::string& original, const std::vector<StoreEntry>& entries, Layout layout,
               DamageModel model, uint64_t seed, const std::string& name) {
  Trial trial;
  const DamagedCopy damage = Damage(original, model, seed);
  const double start = Now();
  const offline::Recovery recovery = offline::RecoverStore(damage.bytes);
  trial.oursSeconds = Now() - start;
  trial.ours = ScoreRecovery(entries, damage, recovery.text, layout);
  const std::string xmllint = XmllintRecover(damage.bytes, name, trial.xmllintSeconds);
  trial.xmllint = ScoreRecovery(entries, damage, xmllint, layout);
  return trial;
}

// Runs the trials of one model in up to jobs child processes at once; each
// child sends its trial back through a pipe as raw bytes (same program).
std::vector<Trial> RunTrials(const std::string& original, const std::vector<StoreEntry>& entries,
                             Layout layout, DamageModel model, size_t jobs) {
  const size_t count = PlacesOf(model);
  std::vector<Trial> trials(count);
  struct Running {
    pid_t pid;
    int pipe;
    size_t index;
  };
  std::vector<Running> running;
  auto collect = [&](const Running& child) {
    Trial trial;
    char* at = reinterpret_cast<char*>(&trial);
    size_t got = 0;
    while (got < sizeof trial) {
      const ssize_t n = read(child.pipe, at + got, sizeof trial - got);
      if (n <= 0) Fail("a trial's process ended without its result");
      got += static_cast<size_t>(n);
    }
    close(child.pipe);
    waitpid(child.pid, nullptr, 0);
    trials[child.index] = trial;
  };
  for (size_t index = 0; index < count; ++index) {
    if (running.size() >= jobs) {
      collect(running.front());
      running.erase(running.begin());
    }
    int ends[2];
    if (pipe(ends) != 0) Fail("cannot make a pipe");
    const pid_t pid = fork();
    if (pid < 0) Fail("cannot fork");
    if (pid == 0) {
      close(ends[0]);
      const Trial trial = RunTrial(original, entries, layout, model, index + 1,
                                   "trial-" + std::to_string(getpid()));
      const char* at = reinterpret_cast<const char*>(&trial);
      for (size_t sent = 0; sent < sizeof trial;) {
        const ssize_t n = write(ends[1], at + sent, sizeof trial - sent);
        if (n <= 0) _exit(1);
        sent += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(ends[1]);
    running.push_back({pid, ends[0], index});
  }
  for (const Running& child : running) collect(child);
  return trials;
}

// A share in percent, rounded down, so that 100% means all of them.
std::string Share(size_t part, size_t whole) {
  const double share =
      whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  char cell[32];
  std::snprintf(cell, sizeof cell, "%.2f%%", std::floor(share * 100) / 100);
  return cell;
}

// The own print in the layout xmllint --format gives it; xmllint refuses
// the module's declaration without a version, so it is given one first.
std::string XmllintFormatted(const std::string& own) {
  WriteFileOrFail("format.xml", "<?xml version=\"1.0\"?>" + own.substr(own.find('\n')));
  const std::string command = std::string(Xmllint) + " --format format.xml > format.out";
  if (std::system(command.c_str()) != 0) Fail("xmllint --format");
  std::string text = ReadFileOrEmpty("format.out");
  std::remove("format.xml");
  std::remove("format.out");
  return text;
}

// Every layout whole: what recover gives back, against the module's print.
void PrintWholeLayouts(const std::string& original, const std::vector<StoreEntry>& entries) {
  std::printf(
      "\nUndamaged, in each layout (the output against the module's print of the store):\n\n"
      "| layout | bytes | entries back | nothing left out | output is the module's print |\n"
      "|---|---|---|---|---|\n");
  auto row = [&](const char* name, const std::string& laid) {
    const offline::Recovery recovery = offline::RecoverStore(laid);
    const DamagedCopy none{laid, 0, 0};
    const RecoveryScore score = ScoreRecovery(entries, none, recovery.text);
    std::printf("| %s | %s | %s | %s | %s |\n", name, Thousands(laid.size()).c_str(),
                Share(score.cameBack, entries.size()).c_str(), recovery.loadedAsItIs ? "yes" : "no",
                recovery.text == original ? "yes" : "no");
  };
  for (const Layout layout : Layouts) row(LayoutName(layout), LayOut(original, layout));
  row("as xmllint --format prints it", XmllintFormatted(original));
}

void PrintShares(uint32_t size, size_t entryCount, size_t jobs, const std::string& own,
                 const std::vector<StoreEntry>& ownEntries) {
  std::printf("\n%s entries (%s entries in all, %s in the module's layout):\n\n",
              Thousands(size).c_str(), Thousands(entryCount).c_str(),
              Megabytes(own.size()).c_str());
  std::printf(
      "| layout | damage | copies | untouched entries | recover: came back | altered (invented) "
      "| misplaced | below xmllint | xmllint --recover: came back | altered (invented) |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Layout layout : Layouts) {
    const std::string original = LayOut(own, layout);
    const std::vector<StoreEntry> entries = EntriesLaidOut(ownEntries, original, layout);
    for (const DamageModel model : DamageModels) {
      std::fprintf(stderr, "  %s, %s...\n", LayoutName(layout), DamageModelName(model));
      const std::vector<Trial> trials = RunTrials(original, entries, layout, model, jobs);
      size_t untouched = 0, ours = 0, oursAltered = 0, oursInvented = 0, misplaced = 0, lint = 0,
             lintAltered = 0, lintInvented = 0, below = 0;
      for (const Trial& trial : trials) {
        untouched += trial.ours.untouched;
        ours += trial.ours.cameBack;
        oursAltered += trial.ours.notInOriginal;
        oursInvented += trial.ours.notInDamaged;
        misplaced += trial.ours.misplaced;
        lint += trial.xmllint.cameBack;
        lintAltered += trial.xmllint.notInOriginal;
        lintInvented += trial.xmllint.notInDamaged;
        below += trial.ours.cameBack < trial.xmllint.cameBack ? 1 : 0;
      }
      std::printf("| %s | %s | %zu | %s | %s (%s) | %s (%s) | %s | %zu | %s (%s) | %s (%s) |\n",
                  LayoutName(layout), DamageModelName(model), trials.size(),
                  Thousands(untouched).c_str(), Share(ours, untouched).c_str(),
                  Thousands(ours).c_str(), Thousands(oursAltered).c_str(),
                  Thousands(oursInvented).c_str(), Thousands(misplaced).c_str(), below,
                  Share(lint, untouched).c_str(), Thousands(lint).c_str(),
                  Thousands(lintAltered).c_str(), Thousands(lintInvented).c_str());
      std::fflush(stdout);
    }
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The exponent of the last doubling, "(1.02)", or "".
std::string Exponent(const std::vector<double>& values, size_t i) {
  if (i + 1 != values.size() || i == 0 || values[i - 1] <= 0) return "";
  char cell[32];
  std::snprintf(cell, sizeof cell, " (%.2f)", std::log2(values[i] / values[i - 1]));
  return cell;
}

// Runs the built emulator's "recover" from a small process forked before
// the benchmark holds its stores: a process forked later would count the
// benchmark's memory as its own resident size, and keeps that peak when it
// runs the emulator.
class RecoverRunner {
 public:
  RecoverRunner() {
    int requests[2];
    int replies[2];
    if (pipe(requests) != 0 || pipe(replies) != 0) Fail("cannot make a pipe");
    pid_ = fork();
    if (pid_ < 0) Fail("cannot fork");
    if (pid_ == 0) {
      close(requests[1]);
      close(replies[0]);
      Serve(requests[0], replies[1]);
      _exit(0);
    }
    close(requests[0]);
    close(replies[1]);
    requests_ = requests[1];
    replies_ = replies[0];
  }

  ~RecoverRunner() {
    close(requests_);
    close(replies_);
    waitpid(pid_, nullptr, 0);
  }

  // The peak resident size, in megabytes, of "recover FILE" from its start
  // (reading the file) to its end (the recovered file written).
  double PeakMegabytes(const std::string& file) {
    const std::string request = file + "\n";
    if (write(requests_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
      Fail("the recover runner is gone");
    }
    long kilobytes = 0;
    if (read(replies_, &kilobytes, sizeof kilobytes) != sizeof kilobytes || kilobytes < 0) {
      Fail("ambrel-host recover did not end with 0 or 1");
    }
    return static_cast<double>(kilobytes) / 1000.0;
  }

 private:
  static void Serve(int requests, int replies) {
    std::string file;
    char c;
    while (read(requests, &c, 1) == 1) {
      if (c != '\n') {
        file += c;
        continue;
      }
      const std::string output = "--output=" + file + ".out";
      const pid_t pid = fork();
      if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(AMBREL_HOST_PATH, AMBREL_HOST_PATH, "recover", file.c_str(), output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      struct rusage usage {};
      long kilobytes = -1;
      if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
          WEXITSTATUS(status) <= 1) {
        kilobytes = usage.ru_maxrss;
      }
      std::remove((file + ".out").c_str());
      if (write(replies, &kilobytes, sizeof kilobytes) != sizeof kilobytes) return;
      file.clear();
    }
  }

  pid_t pid_ = -1;
  int requests_ = -1;
  int replies_ = -1;
};

RecoverRunner* Runner = nullptr;

double ToolPeakMegabytes(const std::string& damaged) {
  WriteFileOrFail("peak.xml", damaged);
  // The runner was started in another directory.
  char directory[4096];
  if (getcwd(directory, sizeof directory) == nullptr) Fail("cannot tell the working directory");
  const double peak = Runner->PeakMegabytes(std::string(directory) + "/peak.xml");
  std::remove("peak.xml");
  return peak;
}

// Median times of the recovery (in this process) of each layout with one
// changed byte, and the peak memory of the emulator's recover of the same
// copy, at each size; then xmllint --recover on the module's layout.
void PrintTimes(const std::vector<uint32_t>& sizes) {
  constexpr uint64_t CopiesTimed = 3;
  std::printf(
      "\nOne changed byte: time of the recovery, median of %llu copies, and the peak resident "
      "memory of ambrel-host recover over the copy, reading and writing included (exponent of "
      "the last doubling; memory as a multiple of the file):\n\n"
      "| layout |",
      static_cast<unsigned long long>(CopiesTimed));
  for (const uint32_t size : sizes) std::printf(" %s entries |", Thousands(size).c_str());
  std::printf(" time against the module's layout |\n|---|");
  for (size_t i = 0; i <= sizes.size(); ++i) std::printf("---|");
  std::printf("\n");
  const size_t rows = std::size(Layouts);
  std::vector<std::vector<double>> times(rows + 1), memory(rows), ratio(rows);
  std::vector<size_t> bytes;
  for (const uint32_t size : sizes) {
    std::fprintf(stderr, "times at %u entries...\n", size);
    const std::string own = StoreFileText(size);
    for (size_t l = 0; l < rows; ++l) {
      const DamagedCopy damage = Damage(LayOut(own, Layouts[l]), DamageModel::ChangedByte, 1);
      std::vector<double> runs;
      for (uint64_t copy = 1; copy <= CopiesTimed; ++copy) {
        const double start = Now();
        const offline::Recovery recovery = offline::RecoverStore(damage.bytes);
        runs.push_back(Now() - start);
      }
      times[l].push_back(Median(runs));
      const double peak = ToolPeakMegabytes(damage.bytes);
      const double file = static_cast<double>(damage.bytes.size()) / 1e6;
      memory[l].push_back(peak);
      ratio[l].push_back(peak / file);
    }
    std::vector<double> lintRuns;
    for (uint64_t seed = 1; seed <= CopiesTimed; ++seed) {
      double seconds = 0;
      XmllintRecover(Damage(own, DamageModel::ChangedByte, seed).bytes, "timed", seconds);
      lintRuns.push_back(seconds);
    }
    times[rows].push_back(Median(lintRuns));
  }
  for (size_t l = 0; l <= rows; ++l) {
    std::printf("| %s |", l < rows ? LayoutName(Layouts[l]) : "xmllint --recover, own layout");
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::printf(" %s%s", Seconds(times[l][i]).c_str(), Exponent(times[l], i).c_str());
      if (l < rows) {
        std::printf(", %.0f MB%s, %.2f×", memory[l][i], Exponent(memory[l], i).c_str(),
                    ratio[l][i]);
      }
      std::printf(" |");
    }
    std::printf(" %.2f× |\n", times[l].back() / times[0].back());
  }
}

int Main(int argc, char** argv) {
  std::vector<uint32_t> shareSizes = {10000};
  std::vector<uint32_t> timeSizes = {12500, 25000, 50000, 100000};
  size_t jobs = 1;
  std::string directory;
  ReadOptions(
      argc, argv,
      {{"--entries", [&](const char* value) { shareSizes = ParseCountList(value); }},
       {"--time-entries", [&](const char* value) { timeSizes = ParseCountList(value); }},
       {"--jobs",
        [&](const char* value) { jobs = static_cast<size_t>(PositiveCount(value, "--jobs")); }},
       {"--directory", [&](const char* value) { directory = value; }}},
      "usage: recover_bench [--entries N,N,...] [--time-entries N,N,N,N] [--jobs J]\n"
      "                     [--directory DIR]\n"
      "  --entries       sizes of the share tables (10000)\n"
      "  --time-entries  sizes of the time table, each double the last\n"
      "                  (12500,25000,50000,100000)\n"
      "  --jobs          damaged copies scored at once, each in a process (1)\n"
      "  --directory     where the scratch directory is made (the working one)\n");
  if (access(Xmllint, X_OK) != 0) Fail(std::string(Xmllint) + " is not installed (libxml2-utils)");
  RecoverRunner runner;
  Runner = &runner;
  const ScratchDirectory scratch(directory, "recover_bench");
  PrintMachine(".");
  for (const uint32_t size : shareSizes) {
    std::fprintf(stderr, "store of %u entries...\n", size);
    const std::string original = StoreFileText(size);
    const std::vector<StoreEntry> entries = StoreEntries(original);
    PrintWholeLayouts(original, entries);
    PrintShares(size, entries.size(), jobs, original, entries);
  }
  PrintTimes(timeSizes);
  return 0;
}

}  // namespace
}  // namespace ambrel::bench

int main(int argc, char** argv) { return ambrel::bench::Main(argc, argv); }
