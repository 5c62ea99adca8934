/*
 * Judges runs of entries on several threads while it is constructed, then answers lookups from the
 * stored verdicts. The threads share one counter that hands out indexes, and each writes only the
 * verdicts of the indexes it took. All are joined before the constructor returns, so Find needs no
 * lock.
 */
#include "run_verdicts.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "store_piece.h"

namespace ambrel::offline {

RunVerdicts::RunVerdicts(std::string_view bytes, std::vector<EntryRun> runs, unsigned threads)
    : runs_(std::move(runs)), verdicts_(runs_.size(), Verdict::Unknown) {
  std::atomic<size_t> next{0};
  const auto judge = [&] {
    for (size_t i = next++; i < runs_.size(); i = next++) {
      const EntryRun& run = runs_[i];
      size_t length = 0;
      for (const size_t size : run.sizes) length += size;
      try {
        verdicts_[i] = ElementPiecesRead(bytes.substr(run.begin, length), run.sizes, run.level)
                           ? Verdict::Read
                           : Verdict::NotRead;
      } catch (const std::bad_alloc&) {
        // Left unknown: the walk judges it again on its own thread, where
        // running out of memory ends the recovery as it would without threads.
      }
    }
  };
  std::vector<std::thread> helpers;
  // Counts from 1 because the calling thread judges too: 3 runs with 8 threads allowed start 2
  // helpers.
  for (unsigned i = 1; i < threads && i < runs_.size(); ++i) {
    try {
      helpers.emplace_back(judge);
    } catch (const std::system_error&) {
      break;  // fewer threads: the runs left are judged by those running
    }
  }
  judge();
  for (std::thread& helper : helpers) helper.join();
}

// The binary search needs runs_ ordered by begin. Level and sizes must match as well, since a run
// at the same place may be cut differently. On false allRead is left untouched and the caller must
// judge the run itself.
bool RunVerdicts::Find(const EntryRun& run, bool* allRead) const {
  const auto found =
      std::lower_bound(runs_.begin(), runs_.end(), run.begin,
                       [](const EntryRun& planned, size_t begin) { return planned.begin < begin; });
  if (found == runs_.end() || found->begin != run.begin || found->level != run.level ||
      found->sizes != run.sizes) {
    return false;
  }
  const Verdict verdict = verdicts_[static_cast<size_t>(found - runs_.begin())];
  if (verdict == Verdict::Unknown) return false;
  *allRead = verdict == Verdict::Read;
  return true;
}

// The library may report 0 processors when it cannot tell; the lower bound makes that 1.
unsigned RecoveryThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

}  // namespace ambrel::offline
