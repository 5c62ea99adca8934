// Power loss at every point of a save, and of an open that tidies files and
// saves, on the memory disk: the power goes right after a chosen call, every
// write not flushed to the device is lost, and of the directory changes not
// yet synced only a prefix survives (every prefix is tried). The next load
// must yield a complete previous or new text; once the save has returned true
// the new text must survive; a damaged file must survive under some name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/support/fault_file_system.h"
#include "store/support/memory_disk.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using test::FaultPlan;
using test::FileSet;
using test::kBackup;
using test::kDamagedText;
using test::kNewText;
using test::kPending;
using test::kPreviousText;
using test::kStore;
using test::kUnreadable;
using test::MemoryDisk;

struct Scenario {
  const char* name;
  FileSet files;  // durable before the operation
  // Texts the next load may yield at a power loss during the operation; an
  // empty optional stands for a load that finds nothing.
  std::vector<std::optional<std::string>> acceptable;
  // What the next load must yield once the operation has completed.
  std::optional<std::string> afterCompletion;
  std::vector<std::string> damaged;  // bytes that must survive somewhere
};

bool Contains(const std::vector<std::optional<std::string>>& texts,
              const std::optional<std::string>& text) {
  for (const auto& candidate : texts) {
    if (candidate == text) return true;
  }
  return false;
}

bool SomeFileHolds(const FileSet& files, const std::string& bytes) {
  for (const auto& [name, content] : files) {
    if (content == bytes) return true;
  }
  return false;
}

// Runs operation on a disk holding the scenario's files with the power lost
// right after call 1, 2, 3, ... and finally not at all, and checks every disk
// that can come back after each loss.
template <typename Operation>
void CheckEveryPowerLoss(const Scenario& scenario, Operation operation) {
  for (int number = 1;; ++number) {
    MemoryDisk disk;
    for (const auto& [name, bytes] : scenario.files) disk.PutDurable(name, bytes);
    test::FaultInjectingFileSystem stopping(disk, FaultPlan::StopAfter(number));
    bool completed = false;
    try {
      completed = operation(stopping);
    } catch (const test::ProcessStopped&) {
    }
    const std::string when =
        std::string(scenario.name) + ": power lost " +
        (stopping.fired()
             ? "after call " + std::to_string(number) + " (" + stopping.firedCall().Describe() + ")"
             : std::string("after the operation returned ") + (completed ? "true" : "false"));
    for (size_t kept = 0; kept <= disk.UnsyncedDirectoryChanges(); ++kept) {
      const auto afterLoss = disk.AfterPowerLoss(kept);
      const std::string where = when + ", " + std::to_string(kept) + " of " +
                                std::to_string(disk.UnsyncedDirectoryChanges()) +
                                " unsynced directory changes kept";
      const FileSet survivors = test::FilesOf(*afterLoss);
      const auto loaded = test::LoadThrough(*afterLoss);
      if (completed) {
        EXPECT_EQ(scenario.afterCompletion, loaded)
            << where << "\n  loaded: " << test::Shown(loaded)
            << "\n  survivors: " << test::Describe(survivors);
      } else {
        EXPECT_TRUE(Contains(scenario.acceptable, loaded))
            << where << "\n  loaded: " << test::Shown(loaded)
            << "\n  survivors: " << test::Describe(survivors);
      }
      for (const std::string& bytes : scenario.damaged) {
        EXPECT_TRUE(SomeFileHolds(survivors, bytes)) << where << ": damaged file lost";
        EXPECT_TRUE(SomeFileHolds(test::FilesOf(*afterLoss), bytes))
            << where << ": damaged file lost by the load after the power loss";
      }
    }
    if (!stopping.fired()) {
      EXPECT_TRUE(completed) << scenario.name;
      break;
    }
  }
}

TEST(PowerLossTest, SaveLeavesAPreviousOrNewTextAndKeepsTheNewOneOnceSaved) {
  const std::vector<Scenario> scenarios = {
      {"over a store file", {{kStore, kPreviousText}}, {kPreviousText, kNewText}, kNewText, {}},
      {"first save", {}, {std::nullopt, kNewText}, kNewText, {}},
      {"over a store file, a leftover pending file and a backup",
       {{kStore, kPreviousText}, {kPending, "<Kalmo><Gr"}, {kBackup, test::kOlderText}},
       {kPreviousText, kNewText},
       kNewText,
       {}},
      {"after a save stopped before its last rename",
       {{kBackup, kPreviousText}, {kPending, kNewText}},
       {kPreviousText, kNewText},
       kNewText,
       {}},
  };
  for (const Scenario& scenario : scenarios) {
    CheckEveryPowerLoss(scenario, [](FileSystem& fileSystem) {
      Status failure;
      return test::SaveText(fileSystem, kNewText, kStore.c_str(), failure);
    });
  }
}

TEST(PowerLossTest, OpenThatTidiesAndSavesKeepsTheStoreAndTheDamagedFiles) {
  // The open sequence's file work: load, then save what was loaded, or a
  // fresh store (here kNewText) when nothing loads.
  const auto open = [](FileSystem& fileSystem) {
    xml::Document document;
    const bool loaded = test::LoadStore(fileSystem, document, kStore.c_str());
    Status failure;
    return test::SaveText(fileSystem, loaded ? xml::IndentedText(document) : kNewText,
                          kStore.c_str(), failure);
  };
  const std::vector<Scenario> scenarios = {
      {"damaged store file and a loadable backup",
       {{kStore, kDamagedText}, {kBackup, kPreviousText}},
       {kPreviousText},
       kPreviousText,
       {kDamagedText}},
      {"damaged store file alone",
       {{kStore, kDamagedText}},
       {std::nullopt, kNewText},
       kNewText,
       {kDamagedText}},
      {"damaged store file and damaged backup",
       {{kStore, kDamagedText}, {kBackup, test::kOtherDamagedText}},
       {std::nullopt, kNewText},
       kNewText,
       {kDamagedText, test::kOtherDamagedText}},
      {"empty store file and a loadable backup",
       {{kStore, ""}, {kBackup, kPreviousText}},
       {kPreviousText},
       kPreviousText,
       {}},
      {"an earlier copy kept and a damaged store file",
       {{kUnreadable, test::kOtherDamagedText}, {kStore, kDamagedText}, {kBackup, kPreviousText}},
       {kPreviousText},
       kPreviousText,
       {kDamagedText, test::kOtherDamagedText}},
  };
  for (const Scenario& scenario : scenarios) CheckEveryPowerLoss(scenario, open);
}

}  // namespace
}  // namespace ambrel
