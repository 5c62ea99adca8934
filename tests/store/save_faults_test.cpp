// Every file operation of a save failing in turn, on real files and on the
// memory disk: the save's result, its exact message, the files it leaves and
// what the next load finds. The loop runs until a save makes fewer calls than
// the number to fail, so every call of the protocol has failed once.
#include <gtest/gtest.h>

#include <cerrno>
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

// What is on disk after a save, in terms of what was there before.
enum class Leaves {
  kAsBefore,            // store file and backup as before; no pending file
  kOnlyNewText,         // only the store file, with the new text
  kNewTextAndPrevious,  // the store file with the new text, the backup with
                        // the previous store file (when there was one)
};

// One row of the outcome table: the call that fails and what follows.
struct FailedCall {
  std::string call;  // as Call::Describe() prints it
  bool result;
  std::string message;  // empty: the failure record is left as it was
  bool messageEndsInErrno;
  Leaves leaves;
  // The call is made only when a store file exists: without one, the backup
  // is kept until the new text is in place.
  bool onlyWithStoreFile = false;

  std::string MessageFor(int error) const {
    return messageEndsInErrno ? message + std::to_string(error) : message;
  }
};

// The calls of a save, in order, and the outcome when each one fails.
std::vector<FailedCall> OutcomeTable(bool withStoreFile) {
  static const std::vector<FailedCall> table = {
      {"open for writing ambrel.xml.pending", false, "create error ", true, Leaves::kAsBefore},
      {"write ambrel.xml.pending", false, "write error ", true, Leaves::kAsBefore},
      {"error indicator ambrel.xml.pending", false, "write error ", true, Leaves::kAsBefore},
      {"flush to device ambrel.xml.pending", false, "write error ", true, Leaves::kAsBefore},
      {"close ambrel.xml.pending", false, "close error ", true, Leaves::kAsBefore},
      // When it cannot be told whether a store file exists, the backup is
      // removed as usual.
      {"check exists ambrel.xml", true, "", false, Leaves::kOnlyNewText},
      {"remove ambrel.xml.bak", false, "xml file swap failed", false, Leaves::kAsBefore, true},
      {"rename ambrel.xml -> ambrel.xml.bak", false, "xml file swap failed", false,
       Leaves::kAsBefore},
      // The backup is renamed back into place.
      {"rename ambrel.xml.pending -> ambrel.xml", false, "xml file swap failed", false,
       Leaves::kAsBefore},
      // The last removal's result is ignored: the save has succeeded.
      {"remove ambrel.xml.bak", true, "", false, Leaves::kNewTextAndPrevious},
      // The new text is in place but not durable.
      {"sync directory ambrel.xml", false, "xml file swap failed", false, Leaves::kOnlyNewText},
  };
  std::vector<FailedCall> calls;
  for (const FailedCall& row : table) {
    if (withStoreFile || !row.onlyWithStoreFile) calls.push_back(row);
  }
  return calls;
}

FileSet Expected(Leaves leaves, const FileSet& before) {
  switch (leaves) {
    case Leaves::kAsBefore: {
      FileSet files = before;
      files.erase(kPending);
      return files;
    }
    case Leaves::kOnlyNewText:
      return {{kStore, kNewText}};
    case Leaves::kNewTextAndPrevious: {
      FileSet files{{kStore, kNewText}};
      if (before.count(kStore) != 0) files[kBackup] = before.at(kStore);
      return files;
    }
  }
  return {};
}

// The files a save starts from.
struct StartingFiles {
  const char* name;
  FileSet files;
};
const std::vector<StartingFiles>& StartingFileSets() {
  static const std::vector<StartingFiles> setups = {
      {"first save", {}},
      {"over a store file", {{kStore, kPreviousText}}},
      {"over a store file and a leftover pending file",
       {{kStore, kPreviousText}, {kPending, "<Kalmo><Grou"}}},
  };
  return setups;
}

struct SaveRun {
  bool result;
  Status failure;
  FileSet files;
  std::optional<std::string> nextLoad;
};

class SaveFaultsTest : public ::testing::TestWithParam<test::DiskKind> {
 protected:
  // Runs one save of kNewText under plan on a fresh disk holding setup.
  // Returns nothing once the plan did not fire.
  std::optional<SaveRun> RunSave(const StartingFiles& setup, FaultPlan plan,
                                 std::string& failedCall) {
    auto disk = test::MakeTestDisk(GetParam());
    for (const auto& [name, bytes] : setup.files) disk->Put(name, bytes);
    test::FaultInjectingFileSystem faults(disk->fileSystem(), plan);
    SaveRun run{false, Status::IoError("earlier failure"), {}, std::nullopt};
    run.result = test::SaveText(faults, kNewText, kStore.c_str(), run.failure);
    if (!faults.fired()) return std::nullopt;
    failedCall = faults.firedCall().Describe();
    run.files = disk->Files();
    run.nextLoad = test::LoadThrough(disk->fileSystem());
    return run;
  }
};

TEST_P(SaveFaultsTest, EachCallFailingOnceGivesTheOutcomeOfTheTable) {
  for (const StartingFiles& setup : StartingFileSets()) {
    const std::vector<FailedCall> outcomes = OutcomeTable(setup.files.count(kStore) != 0);
    size_t number = 1;
    for (;; ++number) {
      std::string failedCall;
      const auto run =
          RunSave(setup, FaultPlan::FailOnce(static_cast<int>(number), ENOSPC), failedCall);
      if (!run) break;
      const std::string where = std::string(setup.name) + ", call " + std::to_string(number) +
                                " (" + failedCall + ") failing";
      ASSERT_LE(number, outcomes.size()) << where;
      const FailedCall& row = outcomes[number - 1];
      ASSERT_EQ(row.call, failedCall) << where;
      EXPECT_EQ(row.result, run->result) << where;
      // The failed call's errno stays with the save's message.
      EXPECT_EQ(row.message.empty() ? 0 : ENOSPC, run->failure.error()) << where;
      EXPECT_EQ(row.message.empty() ? "earlier failure" : row.MessageFor(ENOSPC),
                run->failure.message())
          << where;
      const FileSet expected = Expected(row.leaves, setup.files);
      EXPECT_EQ(expected, run->files) << where << "\n  files: " << test::Describe(run->files)
                                      << "\n  expected: " << test::Describe(expected);
      const std::optional<std::string> previous =
          setup.files.count(kStore) != 0 ? std::optional(kPreviousText) : std::nullopt;
      EXPECT_EQ(row.leaves == Leaves::kAsBefore ? previous : std::optional(kNewText), run->nextLoad)
          << where << "\n  loaded: " << test::Shown(run->nextLoad);
    }
    EXPECT_EQ(outcomes.size() + 1, number) << setup.name << ": a call was never failed";
  }
}

TEST_P(SaveFaultsTest, CallsFailingFromSomeCallOnLoseNoText) {
  for (const StartingFiles& setup : StartingFileSets()) {
    const std::vector<FailedCall> outcomes = OutcomeTable(setup.files.count(kStore) != 0);
    const std::optional<std::string> previous =
        setup.files.count(kStore) != 0 ? std::optional(kPreviousText) : std::nullopt;
    size_t number = 1;
    for (;; ++number) {
      std::string failedCall;
      const auto run =
          RunSave(setup, FaultPlan::FailFromThenOn(static_cast<int>(number), EIO), failedCall);
      if (!run) break;
      const std::string where = std::string(setup.name) + ", every call from " +
                                std::to_string(number) + " (" + failedCall + ") failing";
      ASSERT_LE(number, outcomes.size()) << where;
      // Failing cleanup cannot change the message: it names the first failure.
      const FailedCall& row = outcomes[number - 1];
      // From the final removal on, the directory sync after it fails too.
      const std::string message =
          row.message.empty() ? "xml file swap failed" : row.MessageFor(EIO);
      EXPECT_FALSE(run->result) << where;
      EXPECT_EQ(message, run->failure.message()) << where;
      EXPECT_TRUE(run->nextLoad == previous || run->nextLoad == kNewText)
          << where << "\n  loaded: " << test::Shown(run->nextLoad)
          << "\n  files: " << test::Describe(run->files);
    }
    EXPECT_EQ(outcomes.size() + 1, number) << setup.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, SaveFaultsTest,
                         ::testing::Values(test::DiskKind::kPlatform, test::DiskKind::kMemory),
                         test::DiskKindName);

}  // namespace
}  // namespace ambrel
