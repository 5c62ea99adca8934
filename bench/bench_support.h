// Helpers every benchmark shares: its command line, timing by medians of
// repeated runs, peak memory of a piece of work, a host that accepts every
// text, a scratch directory to work in, and the formatting of the figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"

namespace ambrel::bench {

// Prints "<program>: message" to the standard error and exits with 1.
[[noreturn]] void Fail(const std::string& message);

// Fails with the system's error text when result is not 0.
void CheckCall(int result, const char* what);

// The disk's own cost of a save of text: what the module's save does, without
// any printing, straight through the system calls, in the working directory
// (text to the pending file, flushed, swapped into place, the directory
// synced). With startWriteback the device is asked to start writing each
// MiB as soon as it is written (as the module's own store files do), so the
// flush waits for little more than the last one.
void WriteFlushAndSwap(const std::string& text, bool startWriteback = false);

// Every floor is measured as a save meets the disk: over a store file that
// is already written and synced, as the module's previous save left it. A
// store file written a moment before and not synced would make the floor's
// flush pay for its data too (a journalling file system commits it with the
// floor's own), which the module's save never does. This syncs the store
// file in the working directory and the directory itself; nothing when
// there is no store file.
void SyncStoreFile();

// Writes text as the store file in the working directory and syncs it, as a
// save leaves it (see SyncStoreFile).
void WriteSyncedStoreFile(const std::string& text);

// One option of a benchmark's command line: its name and what is done with
// the values that follow it (none, one or two).
class Option {
 public:
  Option(const char* name, std::function<void()> take);
  Option(const char* name, std::function<void(const char*)> take);
  Option(const char* name, std::function<void(const char*, const char*)> take);

  const char* name() const { return name_; }
  int values() const { return values_; }
  void Take(char** values) const { take_(values); }

 private:
  const char* name_;
  int values_;
  std::function<void(char**)> take_;
};

// Reads the command line, each argument the name of one of options followed
// by its values. "--help" and "-h" print usage to the standard output and
// exit with 0; any other argument that names no option, or an option without
// its values, prints usage to the standard error and exits with 2.
void ReadOptions(int argc, char** argv, const std::vector<Option>& options, const char* usage);

// A comma-separated list of positive decimal counts ("1000,10000"), or
// fails naming the text.
std::vector<uint32_t> ParseCountList(const std::string& text);

// A positive decimal count given to option, or fails naming the option.
int PositiveCount(const char* text, const char* option);

// Writes text as the whole file at path, or fails.
void WriteFileOrFail(const std::string& path, const std::string& text);

// Seconds on a steady clock.
double Now();

struct Figure {
  double seconds = 0;  // median
  int runs = 0;
};

// A measurement stops repeating once its runs together took this long, so
// that a quadratic piece of work does not hold a benchmark for an hour.
inline constexpr double MeasurementBudgetSeconds = 30;

// Runs setup (not timed) and body (timed) up to `runs` times, within the
// budget, and returns the median of the bodies' times.
Figure Measure(int runs, const std::function<void()>& setup, const std::function<void()>& body);
Figure Measure(int runs, const std::function<void()>& body);

// The median of times and how many there are.
Figure MedianOf(std::vector<double> times);

// The host of the benchmarks: accepts every text and copies nothing, so a
// publication's figure holds only the module's own work.
int32_t AcceptingHost(HostMessage* message, HostMessageReply* reply, int32_t);

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:", ...).
size_t StatusKilobytes(const char* field);

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool ResetPeakResidentSize();

// What body takes at its peak above what the process held before it.
struct PeakMemory {
  double addressSpaceMegabytes = -1;  // -1: not measured
  double residentMegabytes = -1;
};

// Runs body in a forked child, which starts with the parent's memory and
// measures its own peaks from there: address space (VmPeak, which cannot be
// reset in a running process) and resident size. The parent is unchanged.
PeakMemory PeakInChild(const std::function<void()>& body);

// Makes a fresh directory in parent (named after prefix), enters it, and on
// destruction goes back and removes it with the files in it.
class ScratchDirectory {
 public:
  ScratchDirectory(const std::string& parent, const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// One line naming the processor, the kernel and the build; then the file
// system that holds directory.
void PrintMachine(const std::string& directory);

std::string Thousands(uint64_t value);
std::string Seconds(double seconds);
std::string Megabytes(size_t bytes);

}  // namespace ambrel::bench
