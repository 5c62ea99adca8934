// Whether runs of entries read as printed, worked out ahead of the recovery's
// walk on threads of the emulator. A run's verdict depends on nothing but its
// bytes and its level, so a first walk can name the runs and the threads can
// judge them all before the walk that keeps and drops entries needs them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ambrel::offline {

// Consecutive entries of one parent, by their place in the file.
struct EntryRun {
  size_t begin = 0;
  std::vector<size_t> sizes;  // each entry's size, end to end from begin
  int level = 0;
};

class RunVerdicts {
 public:
  RunVerdicts() = default;
  // Judges every run of runs in bytes, on up to threads threads; runs are
  // ordered by begin, each place once, as one walk over the file names them.
  RunVerdicts(std::string_view bytes, std::vector<EntryRun> runs, unsigned threads);

  // Sets allRead and returns true when run was judged ahead.
  bool Find(const EntryRun& run, bool* allRead) const;

 private:
  enum class Verdict : char { NotRead, Read, Unknown };
  std::vector<EntryRun> runs_;
  std::vector<Verdict> verdicts_;
};

// The threads a recovery uses: the processors, at most eight.
unsigned RecoveryThreads();

}  // namespace ambrel::offline
