// A delta's save stopped, or cut by a power loss, right after any call
// through the file-system seam: the next load finds the store as it was
// before the delta or as the delta left it, and once the delta has answered
// 0 only the latter. The save reads the unchanged entries back from the
// store file the last publication wrote, so its calls are those of a whole
// save and the reads from that file besides.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/support/fault_file_system.h"
#include "store/support/memory_disk.h"
#include "store/support/store_texts.h"
#include "store_generator.h"
#include "support/test_module.h"

namespace ambrel::test {
namespace {

// Large enough that the delta leaves unchanged runs longer than a piece
// written as well as short ones.
const std::string& StoreText() {
  static const std::string text = generator::GenerateStoreText({3000, 5});
  return text;
}

const std::string& Delta() {
  static const std::string text = [] {
    generator::DeltaShape shape;
    shape.store = {3000, 5};
    shape.entries = 6;
    shape.allSections = true;
    shape.deleteEvery = 3;
    return generator::GenerateDeltaText(shape);
  }();
  return text;
}

TEST(DeltaPowerLossTest, AStoppedOrCutSaveLeavesTheStoreBeforeOrAfterTheDelta) {
  // The store file after Open, and after the delta, on a disk with no fault.
  MemoryDisk reference;
  reference.PutDurable(kStore, StoreText());
  int openCalls = 0;
  std::optional<std::string> before;
  std::optional<std::string> after;
  {
    FaultInjectingFileSystem counting(reference, FaultPlan::None());
    TestModule module(counting);
    ASSERT_EQ(0, module.Open());
    openCalls = static_cast<int>(counting.calls().size());
    before = LoadThrough(reference);
    ASSERT_EQ(0, module.Merge(Delta()));
    after = LoadThrough(reference);
  }
  ASSERT_TRUE(before && after);
  ASSERT_NE(*before, *after);

  std::vector<CallKind> stoppedAfter;
  for (int call = openCalls + 1;; ++call) {
    MemoryDisk disk;
    disk.PutDurable(kStore, StoreText());
    FaultInjectingFileSystem stopping(disk, FaultPlan::StopAfter(call));
    TestModule module(stopping);
    ASSERT_EQ(0, module.Open());
    int result = -1;
    try {
      result = module.Merge(Delta());
    } catch (const ProcessStopped&) {
    }
    const bool completed = !stopping.fired() && result == 0;
    const std::string when = stopping.fired()
                                 ? "stopped after call " + std::to_string(call) + " (" +
                                       stopping.firedCall().Describe() + ")"
                                 : "after the delta answered " + std::to_string(result);
    if (stopping.fired()) {
      stoppedAfter.push_back(stopping.firedCall().kind);
      // A stopped process makes no further call.
      EXPECT_EQ(static_cast<size_t>(call), stopping.calls().size()) << when;
    }
    // Killed: the disk as it stands; then every power loss it can come back from.
    const std::optional<std::string> killed = LoadThrough(disk);
    EXPECT_TRUE(completed ? killed == after : killed == before || killed == after)
        << when << ", killed: " << Shown(killed);
    for (size_t kept = 0; kept <= disk.UnsyncedDirectoryChanges(); ++kept) {
      const std::optional<std::string> loaded = LoadThrough(*disk.AfterPowerLoss(kept));
      EXPECT_TRUE(completed ? loaded == after : loaded == before || loaded == after)
          << when << ", power lost with " << kept
          << " unsynced directory changes kept: " << Shown(loaded);
    }
    if (!stopping.fired()) {
      EXPECT_TRUE(completed) << when;
      break;
    }
  }
  // The save wrote, and read from the last store file on the way.
  for (const CallKind kind : {CallKind::kWrite, CallKind::kReadAt}) {
    EXPECT_NE(stoppedAfter.end(), std::find(stoppedAfter.begin(), stoppedAfter.end(), kind))
        << "no stop after a call of kind " << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace ambrel::test
