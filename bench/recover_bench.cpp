// recover_bench: how much of a damaged store file the emulator's recovery
// (ambrel-host recover) brings back, beside the general-purpose recovery
// of xmllint --recover, and what the recovery costs as the store grows.
//
// Each store is generated (the store generator, tools/store-generator/) and
// printed as the store file holds it; each damaged copy has one fault of a model at a
// place drawn from its seed (bench/damage_generator.h):
//   one changed byte at 100 places, a page of zeros, a cut and a garbage
//   run at 20 each, a block written twice and a block missing at 10 each.
// Both recovered texts are scored the same way (bench/recovery_support.h):
// the untouched entries (those whose bytes the damage did not touch) that
// came back as the module prints them, the entries in the output that the
// original does not hold (altered: the damage changed their bytes and left
// whole elements) and, in brackets, those of them that are not bytes of the
// damaged file either (invented). "below xmllint" counts the copies of which
// xmllint brought back more untouched entries.
//
// The times are medians over damaged copies at four sizes, each double the
// last; beside the largest, the exponent of the last doubling (1: linear).
//
// Usage: recover_bench [--entries N,N,...] [--time-entries N,N,N,N] [--jobs J]
//                      [--directory DIR]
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

Trial RunTrial(const std::string& original, const std::vector<StoreEntry>& entries,
               DamageModel model, uint64_t seed, const std::string& name) {
  Trial trial;
  const DamagedCopy damage = Damage(original, model, seed);
  const double start = Now();
  const offline::Recovery recovery = offline::RecoverStore(damage.bytes);
  trial.oursSeconds = Now() - start;
  trial.ours = ScoreRecovery(entries, damage, recovery.text);
  const std::string xmllint = XmllintRecover(damage.bytes, name, trial.xmllintSeconds);
  trial.xmllint = ScoreRecovery(entries, damage, xmllint);
  return trial;
}

// Runs the trials of one model in up to jobs child processes at once; each
// child sends its trial back through a pipe as raw bytes (same program).
std::vector<Trial> RunTrials(const std::string& original, const std::vector<StoreEntry>& entries,
                             DamageModel model, size_t jobs) {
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
      const Trial trial =
          RunTrial(original, entries, model, index + 1, "trial-" + std::to_string(getpid()));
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

void PrintShares(uint32_t size, size_t entryCount, size_t jobs, const std::string& original,
                 const std::vector<StoreEntry>& entries) {
  std::printf("\n%s entries (%s entries in all, %s):\n\n", Thousands(size).c_str(),
              Thousands(entryCount).c_str(), Megabytes(original.size()).c_str());
  std::printf(
      "| damage | copies | untouched entries | recover: came back | altered (invented) | below "
      "xmllint | xmllint --recover: came back | altered (invented) |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const DamageModel model : DamageModels) {
    std::fprintf(stderr, "  %s...\n", DamageModelName(model));
    const std::vector<Trial> trials = RunTrials(original, entries, model, jobs);
    size_t untouched = 0, ours = 0, oursAltered = 0, oursInvented = 0, lint = 0, lintAltered = 0,
           lintInvented = 0, below = 0;
    for (const Trial& trial : trials) {
      untouched += trial.ours.untouched;
      ours += trial.ours.cameBack;
      oursAltered += trial.ours.notInOriginal;
      oursInvented += trial.ours.notInDamaged;
      lint += trial.xmllint.cameBack;
      lintAltered += trial.xmllint.notInOriginal;
      lintInvented += trial.xmllint.notInDamaged;
      below += trial.ours.cameBack < trial.xmllint.cameBack ? 1 : 0;
    }
    std::printf("| %s | %zu | %s | %s (%s) | %s (%s) | %zu | %s (%s) | %s (%s) |\n",
                DamageModelName(model), trials.size(), Thousands(untouched).c_str(),
                Share(ours, untouched).c_str(), Thousands(ours).c_str(),
                Thousands(oursAltered).c_str(), Thousands(oursInvented).c_str(), below,
                Share(lint, untouched).c_str(), Thousands(lint).c_str(),
                Thousands(lintAltered).c_str(), Thousands(lintInvented).c_str());
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Median times of the recovery (in this process) and of xmllint over the
// first copies of each model, at each size.
void PrintTimes(const std::vector<uint32_t>& sizes) {
  constexpr uint64_t CopiesTimed = 5;
  std::printf(
      "\nTime, median of %llu damaged copies (exponent of the last doubling):\n\n| damage |",
      static_cast<unsigned long long>(CopiesTimed));
  for (const uint32_t size : sizes) std::printf(" %s entries |", Thousands(size).c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
  std::printf("\n");
  std::vector<std::vector<double>> ours(std::size(DamageModels));
  std::vector<std::vector<double>> lint(std::size(DamageModels));
  for (const uint32_t size : sizes) {
    std::fprintf(stderr, "times at %u entries...\n", size);
    const std::string original = StoreFileText(size);
    for (size_t m = 0; m < std::size(DamageModels); ++m) {
      std::vector<double> oursRuns;
      std::vector<double> lintRuns;
      for (uint64_t seed = 1; seed <= CopiesTimed; ++seed) {
        const DamagedCopy damage = Damage(original, DamageModels[m], seed);
        const double start = Now();
        const offline::Recovery recovery = offline::RecoverStore(damage.bytes);
        oursRuns.push_back(Now() - start);
        double seconds = 0;
        XmllintRecover(damage.bytes, "timed", seconds);
        lintRuns.push_back(seconds);
      }
      ours[m].push_back(Median(oursRuns));
      lint[m].push_back(Median(lintRuns));
    }
  }
  auto row = [&](const std::string& label, const std::vector<double>& times) {
    std::printf("| %s |", label.c_str());
    for (size_t i = 0; i < times.size(); ++i) {
      std::printf(" %s", Seconds(times[i]).c_str());
      if (i + 1 == times.size() && i > 0 && times[i - 1] > 0) {
        std::printf(" (%.2f)", std::log2(times[i] / times[i - 1]));
      }
      std::printf(" |");
    }
    std::printf("\n");
  };
  for (size_t m = 0; m < std::size(DamageModels); ++m) {
    row(std::string(DamageModelName(DamageModels[m])) + ", recover", ours[m]);
    row(std::string(DamageModelName(DamageModels[m])) + ", xmllint --recover", lint[m]);
  }
}

int Main(int argc, char** argv) {
  std::vector<uint32_t> shareSizes = {1000, 10000, 100000};
  std::vector<uint32_t> timeSizes = {12500, 25000, 50000, 100000};
  size_t jobs = 1;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--entries" && hasValue) {
      shareSizes = ParseCountList(argv[++i]);
    } else if (argument == "--time-entries" && hasValue) {
      timeSizes = ParseCountList(argv[++i]);
    } else if (argument == "--jobs" && hasValue) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--directory" && hasValue) {
      directory = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: recover_bench [--entries N,N,...] [--time-entries N,N,N,N] [--jobs J]\n"
                   "                     [--directory DIR]\n"
                   "  --entries       sizes of the share tables (1000,10000,100000)\n"
                   "  --time-entries  sizes of the time table, each double the last\n"
                   "                  (12500,25000,50000,100000)\n"
                   "  --jobs          damaged copies scored at once, each in a process (1)\n"
                   "  --directory     where the scratch directory is made (the working one)\n");
      return argument == "--help" ? 0 : 2;
    }
  }
  if (access(Xmllint, X_OK) != 0) Fail(std::string(Xmllint) + " is not installed (libxml2-utils)");
  const ScratchDirectory scratch(directory, "recover_bench");
  PrintMachine(".");
  for (const uint32_t size : shareSizes) {
    std::fprintf(stderr, "store of %u entries...\n", size);
    const std::string original = StoreFileText(size);
    const std::vector<StoreEntry> entries = StoreEntries(original);
    PrintShares(size, entries.size(), jobs, original, entries);
  }
  PrintTimes(timeSizes);
  return 0;
}

}  // namespace
}  // namespace ambrel::bench

int main(int argc, char** argv) { return ambrel::bench::Main(argc, argv); }
