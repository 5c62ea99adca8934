// A save stopped after each of its file operations, as a process killed at
// that moment stops (everything it handed to the system stays): the files it
// leaves, and what the next load finds and tidies. Runs on real files and on
// the memory disk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/support/fault_file_system.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"

namespace ambrel {
namespace {

using test::FaultPlan;
using test::FileSet;
using test::kBackup;
using test::kNewText;
using test::kPending;
using test::kPreviousText;
using test::kStore;

struct StoppedSave {
  std::string lastCall;  // the call the process stopped after
  FileSet left;          // the files the stopped save leaves
  std::string loaded;    // what the next load yields
  FileSet afterLoad;     // the files after that load
};

// A save of kNewText over a store file holding kPreviousText.
const std::vector<StoppedSave>& StoppedSaves() {
  static const FileSet emptyPending{{kStore, kPreviousText}, {kPending, ""}};
  static const FileSet writtenPending{{kStore, kPreviousText}, {kPending, kNewText}};
  static const std::vector<StoppedSave> table = {
      {"open for writing ambrel.xml.pending", emptyPending, kPreviousText, emptyPending},
      {"write ambrel.xml.pending", writtenPending, kPreviousText, writtenPending},
      {"error indicator ambrel.xml.pending", writtenPending, kPreviousText, writtenPending},
      {"flush to device ambrel.xml.pending", writtenPending, kPreviousText, writtenPending},
      {"close ambrel.xml.pending", writtenPending, kPreviousText, writtenPending},
      {"check exists ambrel.xml", writtenPending, kPreviousText, writtenPending},
      {"remove ambrel.xml.bak", writtenPending, kPreviousText, writtenPending},
      // No store file: the backup is loaded and renamed back; the newer text
      // in the pending file is not used.
      {"rename ambrel.xml -> ambrel.xml.bak",
       {{kBackup, kPreviousText}, {kPending, kNewText}},
       kPreviousText,
       writtenPending},
      {"rename ambrel.xml.pending -> ambrel.xml",
       {{kStore, kNewText}, {kBackup, kPreviousText}},
       kNewText,
       {{kStore, kNewText}}},
      {"remove ambrel.xml.bak", {{kStore, kNewText}}, kNewText, {{kStore, kNewText}}},
      {"sync directory ambrel.xml", {{kStore, kNewText}}, kNewText, {{kStore, kNewText}}},
  };
  return table;
}

class StoppedSaveTest : public ::testing::TestWithParam<test::DiskKind> {};

TEST_P(StoppedSaveTest, NextLoadFindsThePreviousOrTheNewTextAsTheTableSays) {
  size_t number = 1;
  for (;; ++number) {
    auto disk = test::MakeTestDisk(GetParam());
    disk->Put(kStore, kPreviousText);
    test::FaultInjectingFileSystem stopping(disk->fileSystem(),
                                            FaultPlan::StopAfter(static_cast<int>(number)));
    Status failure;
    bool finished = false;
    try {
      EXPECT_TRUE(test::SaveText(stopping, kNewText, kStore.c_str(), failure));
      finished = true;
    } catch (const test::ProcessStopped&) {
    }
    if (finished) break;

    const std::string where = "stopped after call " + std::to_string(number) + " (" +
                              stopping.firedCall().Describe() + ")";
    ASSERT_LE(number, StoppedSaves().size()) << where;
    const StoppedSave& row = StoppedSaves()[number - 1];
    ASSERT_EQ(row.lastCall, stopping.firedCall().Describe()) << where;
    EXPECT_EQ(row.left, disk->Files()) << where << "\n  left: " << test::Describe(disk->Files());
    const auto loaded = test::LoadThrough(disk->fileSystem());
    EXPECT_EQ(row.loaded, loaded) << where << "\n  loaded: " << test::Shown(loaded);
    EXPECT_EQ(row.afterLoad, disk->Files())
        << where << "\n  after the load: " << test::Describe(disk->Files());
  }
  EXPECT_EQ(StoppedSaves().size() + 1, number) << "the save made a call the table lacks";
}

TEST_P(StoppedSaveTest, SaveWithoutAStoreFileStoppedAnywhereLosesNoText) {
  struct Case {
    const char* name;
    FileSet files;
    std::optional<std::string> previous;  // what a load finds before the save
  };
  const std::vector<Case> cases = {
      {"first save", {}, std::nullopt},
      // A save whose restore failed leaves only the backup; the next one must
      // not remove it before the new text is in place.
      {"only a backup", {{kBackup, kPreviousText}}, kPreviousText},
      {"a backup and a complete pending file",
       {{kBackup, kPreviousText}, {kPending, kNewText}},
       kPreviousText},
  };
  for (const Case& c : cases) {
    for (size_t number = 1;; ++number) {
      auto disk = test::MakeTestDisk(GetParam());
      for (const auto& [name, bytes] : c.files) disk->Put(name, bytes);
      test::FaultInjectingFileSystem stopping(disk->fileSystem(),
                                              FaultPlan::StopAfter(static_cast<int>(number)));
      Status failure;
      try {
        SaveTextSafely(stopping, kNewText, kStore.c_str(), failure);
      } catch (const test::ProcessStopped&) {
      }
      if (!stopping.fired()) break;
      const auto loaded = test::LoadThrough(disk->fileSystem());
      EXPECT_TRUE(loaded == c.previous || loaded == kNewText)
          << c.name << ", stopped after " << stopping.firedCall().Describe() << ": "
          << test::Shown(loaded);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, StoppedSaveTest,
                         ::testing::Values(test::DiskKind::kPlatform, test::DiskKind::kMemory),
                         test::DiskKindName);

}  // namespace
}  // namespace ambrel
