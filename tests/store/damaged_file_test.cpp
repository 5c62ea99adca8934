// Store files that exist but cannot be loaded: the open-time load moves them
// to the first free ".unreadable" name with their bytes untouched, so no save
// can overwrite or remove them, and a later damage never replaces a copy kept
// before.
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
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using test::FileSet;
using test::kBackup;
using test::kDamagedText;
using test::kNewText;
using test::kOtherDamagedText;
using test::kPreviousText;
using test::kStore;
using test::kUnreadable;

const std::string kUnreadable1 = "ambrel.xml.unreadable.1";
const std::string kUnreadable2 = "ambrel.xml.unreadable.2";
// The length is given because a string made from the bare literal would stop at the first NUL and
// be empty, and an empty file is left in place instead of being moved.
const std::string kNulBytes("\0\0\0", 3);

// A well-formed store file nested one level deeper than any parse accepts.
std::string NestedTooDeeply() {
  // Opening and closing tags match in number, so depth is the only reason for a parse to refuse
  // the text.
  std::string text;
  for (int level = 0; level < xml::MaxParseDepth + 1; ++level) text += "<A>";
  for (int level = 0; level < xml::MaxParseDepth + 1; ++level) text += "</A>";
  return text;
}

// Checks which files are moved, in what order and to which names. Files of zero bytes stay, since
// they hold no text to keep.
TEST(DamagedFileTest, LoadMovesUnloadableFilesAsideAndKeepsTheirBytes) {
  struct Case {
    const char* name;
    FileSet before;
    std::optional<std::string> loaded;
    FileSet after;
  };
  // Store file and backup share one series of names: the plain one, then .1, .2 and so on. With
  // both damaged, the store file takes the plain name and the backup .1. Where the plain name and
  // .2 are taken, the search stops at .1 and does not go on past the highest number.
  const std::vector<Case> cases = {
      {"damaged store file alone",
       {{kStore, kDamagedText}},
       std::nullopt,
       {{kUnreadable, kDamagedText}}},
      {"damaged store file and a loadable backup",
       {{kStore, kDamagedText}, {kBackup, kPreviousText}},
       kPreviousText,
       {{kStore, kPreviousText}, {kUnreadable, kDamagedText}}},
      {"both damaged: the store file first",
       {{kStore, kDamagedText}, {kBackup, kOtherDamagedText}},
       std::nullopt,
       {{kUnreadable, kDamagedText}, {kUnreadable1, kOtherDamagedText}}},
      {"damaged backup alone",
       {{kBackup, kOtherDamagedText}},
       std::nullopt,
       {{kUnreadable, kOtherDamagedText}}},
      {"empty store file stays, damaged backup moves",
       {{kStore, ""}, {kBackup, kOtherDamagedText}},
       std::nullopt,
       {{kStore, ""}, {kUnreadable, kOtherDamagedText}}},
      {"damaged store file moves, empty backup stays",
       {{kStore, kDamagedText}, {kBackup, ""}},
       std::nullopt,
       {{kBackup, ""}, {kUnreadable, kDamagedText}}},
      {"nested too deeply",
       {{kStore, NestedTooDeeply()}},
       std::nullopt,
       {{kUnreadable, NestedTooDeeply()}}},
      {"a file of NUL bytes is not empty",
       {{kStore, kNulBytes}},
       std::nullopt,
       {{kUnreadable, kNulBytes}}},
      {"taken names are skipped and their copies kept",
       {{kStore, kDamagedText}, {kUnreadable, "first"}, {kUnreadable1, "second"}},
       std::nullopt,
       {{kUnreadable, "first"}, {kUnreadable1, "second"}, {kUnreadable2, kDamagedText}}},
      {"a gap is filled with the first free name",
       {{kStore, kDamagedText}, {kUnreadable, "first"}, {kUnreadable2, "third"}},
       std::nullopt,
       {{kUnreadable, "first"}, {kUnreadable1, kDamagedText}, {kUnreadable2, "third"}}},
      {"a loadable store file leaves nothing to move",
       {{kStore, kNewText}},
       kNewText,
       {{kStore, kNewText}}},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
    const auto loaded = test::LoadThrough(disk.fileSystem());
    EXPECT_EQ(c.loaded, loaded) << c.name << "\n  loaded: " << test::Shown(loaded);
    EXPECT_EQ(c.after, disk.Files()) << c.name << "\n  files: " << test::Describe(disk.Files());
  }
}

// Follows two rounds of damage, load and save. The save must succeed after a failed load and leave
// the copy already set aside alone.
TEST(DamagedFileTest, SecondDamageLaterDoesNotOverwriteTheFirstCopy) {
  test::PlatformTestDisk disk;
  // Two opens, each loading and then saving what the module would publish.
  for (const std::string& damage : {kDamagedText, kOtherDamagedText}) {
    // In the second round this overwrites the text saved in the first, so the disk ends with one
    // new store file and two damaged copies.
    disk.Put(kStore, damage);
    xml::Document document;
    EXPECT_FALSE(test::LoadStore(PlatformFileSystem(), document, kStore.c_str()));
    Status failure;
    EXPECT_TRUE(test::SaveText(PlatformFileSystem(), kNewText, kStore.c_str(), failure));
  }
  EXPECT_EQ(
      (FileSet{{kStore, kNewText}, {kUnreadable, kDamagedText}, {kUnreadable1, kOtherDamagedText}}),
      disk.Files());
}

// A failed read says nothing about the bytes in the file, so the load must neither move the file
// nor fall back to an older backup, which a later save could then put in its place.
TEST(DamagedFileTest, FileThatCannotBeReadIsNotDamageAndStopsTheLoad) {
  struct Case {
    const char* name;
    FileSet before;
    int failingRead;  // 1 reads the store file, 2 the backup
  };
  const std::vector<Case> cases = {
      {"store file read fails, loadable backup",
       {{kStore, kPreviousText}, {kBackup, test::kOlderText}},
       1},
      {"store file read fails, no backup", {{kStore, kPreviousText}}, 1},
      {"damaged store file, backup read fails",
       {{kStore, kDamagedText}, {kBackup, test::kOlderText}},
       2},
      {"no store file, backup read fails", {{kBackup, test::kOlderText}}, 2},
  };
  for (const Case& c : cases) {
    // Runs every case with each error. A missing file is not among them, because that is an
    // ordinary answer: in the last case the load finds no store file at call 1 and goes on to read
    // the backup at call 2.
    for (int error :
         {EACCES, EIO, EMFILE, ENFILE, ENOMEM, EOVERFLOW, EFBIG, ELOOP, NotRegularFile}) {
      test::PlatformTestDisk disk;
      for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
      test::FaultInjectingFileSystem faults(disk.fileSystem(),
                                            test::FaultPlan::FailOnce(c.failingRead, error));
      xml::Document document;
      // ReadFailed is kept apart from NothingLoadable, so a caller can tell a store it could not
      // see from one that is not there.
      EXPECT_EQ(LoadOutcome::ReadFailed, LoadFileWithBackup(faults, document, kStore.c_str()))
          << c.name << ", errno " << error;
      // Without this a load that never reached the chosen call would leave the files alone and
      // pass the check on them for the wrong reason.
      ASSERT_TRUE(faults.fired()) << c.name;
      // Reads are the first calls of a load, so the number of the failing read is also the number
      // of calls expected: 1 for the store file, 2 for the backup.
      EXPECT_EQ(static_cast<size_t>(c.failingRead), faults.calls().size())
          << c.name << ": no call may follow the failed read";
      // In the third case the store file is already known to be damaged when the backup read
      // fails, yet it is still in place, because both reads come before any move.
      EXPECT_EQ(c.before, disk.Files()) << c.name << ", errno " << error;
    }
  }
}

// When no copy can be set aside, the damaged file stays under its own name unless there is a
// loadable backup. Then the backup is renamed over it, and the damaged text is given up.
TEST(DamagedFileTest, FileThatCannotBeMovedAsideStaysUnlessALoadableBackupReplacesIt) {
  struct Case {
    const char* name;
    FileSet before;
    // The numbers count calls of all kinds, so these plans depend on the order listed below. A
    // failure at call 3 leaves it unknown whether the name is free, and the file is then not
    // renamed at all, since that might replace an earlier copy.
    test::FaultPlan plan;
    std::optional<std::string> loaded;
    FileSet after;
  };
  // Calls: 1 read store file, 2 read backup, 3 check the kept name, 4 rename.
  const std::vector<Case> cases = {
      {"rename refused, no backup",
       {{kStore, kDamagedText}},
       test::FaultPlan::FailOnce(4, EACCES),
       std::nullopt,
       {{kStore, kDamagedText}}},
      {"kept name cannot be checked, no backup",
       {{kStore, kDamagedText}},
       test::FaultPlan::FailOnce(3, EACCES),
       std::nullopt,
       {{kStore, kDamagedText}}},
      {"rename refused, loadable backup",
       {{kStore, kDamagedText}, {kBackup, kPreviousText}},
       test::FaultPlan::FailOnce(4, EACCES),
       kPreviousText,
       {{kStore, kPreviousText}}},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
    test::FaultInjectingFileSystem faults(disk.fileSystem(), c.plan);
    const auto loaded = test::LoadThrough(faults);
    // Confirms that the load got as far as the planned call; a changed order or number of calls
    // can make the plan miss its step.
    ASSERT_TRUE(faults.fired()) << c.name;
    EXPECT_EQ(c.loaded, loaded) << c.name;
    EXPECT_EQ(c.after, disk.Files()) << c.name << "\n  files: " << test::Describe(disk.Files());
  }
}

}  // namespace
}  // namespace ambrel
