// The backup-aware load: which file it loads, how it tidies the companions,
// how a file's bytes become the parsed text, and what error it leaves when
// nothing loads.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "module_texts.h"
#include "store/admission/file_text.h"
#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/store_document.h"
#include "store/support/fault_file_system.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using test::FileSet;
using test::kBackup;
using test::kNewText;
using test::kPending;
using test::kPreviousText;
using test::kStore;

// Compares both the text a load returns and the whole set of files it leaves. The pending file is
// never a source: even when it is newer than the backup, the backup is loaded and the pending file
// stays where it was.
TEST(BackupLoadTest, LoadsTheStoreFileOrElseTheBackupAndTidiesTheCompanions) {
  struct Case {
    const char* name;
    FileSet before;
    // No value means that nothing could be loaded, which is the expected result for empty files as
    // well as for missing ones.
    std::optional<std::string> loaded;
    FileSet after;
  };
  const std::vector<Case> cases = {
      {"neither file", {}, std::nullopt, {}},
      {"store file and backup: the backup is removed",
       {{kStore, kNewText}, {kBackup, kPreviousText}},
       kNewText,
       {{kStore, kNewText}}},
      {"only a backup: it becomes the store file",
       {{kBackup, kPreviousText}},
       kPreviousText,
       {{kStore, kPreviousText}}},
      {"empty store file and a backup: the backup replaces it",
       {{kStore, ""}, {kBackup, kPreviousText}},
       kPreviousText,
       {{kStore, kPreviousText}}},
      {"empty store file alone is left as it is", {{kStore, ""}}, std::nullopt, {{kStore, ""}}},
      {"a backup and a newer pending file: the pending text is not used",
       {{kBackup, kPreviousText}, {kPending, kNewText}},
       kPreviousText,
       {{kStore, kPreviousText}, {kPending, kNewText}}},
      {"empty store file and empty backup are left as they are",
       {{kStore, ""}, {kBackup, ""}},
       std::nullopt,
       {{kStore, ""}, {kBackup, ""}}},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
    const auto loaded = test::LoadThrough(disk.fileSystem());
    EXPECT_EQ(c.loaded, loaded) << c.name << "\n  loaded: " << test::Shown(loaded);
    // Comparing the full set catches a file left over or created by the load as well as one that
    // is missing or has the wrong bytes.
    EXPECT_EQ(c.after, disk.Files()) << c.name << "\n  files: " << test::Describe(disk.Files());
  }
}

// With the section table the load hands back the store as Open publishes
// it: the file loaded, repaired and marked, or the fresh skeleton.
TEST(BackupLoadTest, WithTheSectionTableHandsBackTheStoreRepaired) {
  struct Case {
    const char* name;
    FileSet files;
    // Tells a repaired store file from the skeleton. The printed text alone could not, since the
    // third case loads a file and still ends with the same text as a fresh store.
    LoadOutcome outcome;
    std::string compact;
  };
  // In the third case the root's Delta of 1 and the Groups ID of 5 do not survive the repair. In
  // the last, the root keeps its name Store and its Other element, gains Delta 0, and the nine
  // containers it lacked follow Other.
  const std::vector<Case> cases = {
      {"neither file", {}, LoadOutcome::NothingLoadable, host_double::FreshStorePublished},
      {"a damaged store file alone",
       {{kStore, test::kDamagedText}},
       LoadOutcome::NothingLoadable,
       host_double::FreshStorePublished},
      {"a store file without most containers",
       {{kStore, "<?xml ?>\n<Kalmo Delta=\"1\">\n    <Groups ID=\"5\" />\n</Kalmo>\n"}},
       LoadOutcome::Loaded,
       host_double::FreshStorePublished},
      {"a store file with content of its own",
       {{kStore, "<Store><Other /></Store>\n"}},
       LoadOutcome::Loaded,
       "<Store Delta=\"0\"><Other /><Groups ID=\"720896\" IsSupported=\"1\" /><Views "
       "ID=\"720896\" /><Layouts ID=\"720896\" /><SuspectTracking ID=\"720896\" "
       "IsSupported=\"1\" /><Associations ID=\"720896\" IsSupported=\"1\" /><Alerts "
       "ID=\"720896\" IsSupported=\"1\" /><Metadata ID=\"720896\" IsSupported=\"1\" "
       "/><WebViews ID=\"720896\" IsSupported=\"1\" /><ApplicationLayouts ID=\"720896\" "
       "IsSupported=\"1\" /></Store>"},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.files) disk.Put(name, bytes);
    xml::Document document;
    // The fourth argument asks for the repair; loads that leave it out hand back the text as
    // parsed.
    EXPECT_EQ(c.outcome,
              LoadFileWithBackup(disk.fileSystem(), document, kStore.c_str(), &SectionRows()))
        << c.name;
    // The document is checked for both outcomes, because NothingLoadable also leaves a complete
    // store in it here.
    EXPECT_EQ(c.compact, xml::CompactText(document)) << c.name;
  }
}

// Four spellings of one store must give the same document. The expected one is parsed straight
// from the LF text, without any file, so it does not depend on the conversion being tested.
TEST(BackupLoadTest, ReadsLineEndsAndByteOrderMarkAsTheLibrarysOwnLoadDoes) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Line ends inside an attribute value reach the printed form unchanged.
  const std::string lines = "<Kalmo Delta=\"0\">\n<Groups Note=\"a\nb\" />\n</Kalmo>\n";
  const std::vector<Case> cases = {
      {"LF", lines},
      {"CR LF", "<Kalmo Delta=\"0\">\r\n<Groups Note=\"a\r\nb\" />\r\n</Kalmo>\r\n"},
      {"lone CR", "<Kalmo Delta=\"0\">\r<Groups Note=\"a\rb\" />\r</Kalmo>\r"},
      {"byte order mark", "\xEF\xBB\xBF" + lines},
  };
  xml::Document expected;
  ASSERT_TRUE(xml::ParseText(expected, lines.c_str()));
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    disk.Put(kStore, c.bytes);
    xml::Document document;
    ASSERT_TRUE(test::LoadStore(PlatformFileSystem(), document, kStore.c_str())) << c.name;
    EXPECT_EQ(xml::IndentedText(expected), xml::IndentedText(document)) << c.name;
    // The load converts line ends in memory only, so the file keeps its CR or byte order mark. The
    // extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ((FileSet{{kStore, c.bytes}}), disk.Files())
        << c.name << ": the file is not rewritten";
  }
}

// Pins down the conversion by itself, including where a NUL cuts the text off and that a byte
// order mark is passed on to the parse.
TEST(BackupLoadTest, TurnsFileBytesIntoTheTextTheLibrarysLoadParses) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A CR followed by LF counts as one line end and any other CR as one of its own. In "a\r\r\nb"
  // the first CR gives one LF and the pair gives another, so two result; "a\n\rb" also gives two,
  // as LF then CR is no pair. Strings holding a NUL state their length, or the literal would stop
  // there.
  const std::vector<Case> cases = {
      {"", ""},
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},
      {"\r", "\n"},
      {"a\r", "a\n"},
      {"\r\n\r\n", "\n\n"},
      {std::string("a\0b\r\n", 5), "a"},
      {std::string("\0a", 2), ""},
      {std::string("a\r\0\nb", 5), "a\n"},
      {"\r\r\r\nb\r", "\n\n\nb\n"},
      {"\xEF\xBB\xBF<a/>", "\xEF\xBB\xBF<a/>"},
  };
  for (const Case& c : cases) {
    // The conversion rewrites its argument, so it works on a copy and the original bytes remain
    // for the failure message.
    std::string text = c.bytes;
    admission::TurnFileBytesIntoText(text);
    EXPECT_EQ(c.text, text) << test::Shown(c.bytes);
  }
}

TEST(BackupLoadTest, LeavesTheErrorOfAFailedAttempt) {
  struct Case {
    const char* name;
    FileSet files;
    int errorId;
  };
  // A file of three blank bytes ends with the same error as a file of no bytes, while a missing
  // file keeps an error of its own.
  const std::vector<Case> cases = {
      {"no file opens", {}, xml::FailedToOpenFile},
      {"zero-byte store file, no backup", {{kStore, ""}}, xml::ErrorDocumentEmpty},
      {"store file of blanks only", {{kStore, " \r\n"}}, xml::ErrorDocumentEmpty},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.files) disk.Put(name, bytes);
    xml::Document document;
    EXPECT_FALSE(test::LoadStore(PlatformFileSystem(), document, kStore.c_str())) << c.name;
    EXPECT_EQ(c.errorId, document.ErrorId()) << c.name;
  }
}

TEST(BackupLoadTest, SucceedsWithAClearErrorStateAfterAFailedParse) {
  test::PlatformTestDisk disk;
  disk.Put(kStore, kPreviousText);
  xml::Document document;
  // Leaves an error in the document on purpose, so the checks below show that a later load into
  // the same document clears it.
  ASSERT_FALSE(xml::ParseText(document, "<Unclosed>"));
  ASSERT_TRUE(test::LoadStore(PlatformFileSystem(), document, kStore.c_str()));
  EXPECT_FALSE(document.Error());
  EXPECT_EQ(xml::NoError, document.ErrorId());
  EXPECT_EQ(kPreviousText, xml::IndentedText(document));
}

TEST(BackupLoadTest, ReadsOnlyThroughTheFileSystemSeam) {
  // Nothing of this disk exists on the platform: a load that bypassed the
  // seam would find no file.
  test::MemoryDisk disk;
  // Only a backup is present, so the load must both read it and rename it through the seam for the
  // two checks below to hold.
  disk.PutDurable(kBackup, kPreviousText);
  EXPECT_EQ(kPreviousText, test::LoadThrough(disk));
  EXPECT_EQ((FileSet{{kStore, kPreviousText}}), test::FilesOf(disk));
}

// Each call of a load failing in turn: the load may fall back or fail, but
// every text that was on disk is still on disk under some name, with two
// exceptions. A backup beside a loadable store file is older and may go.
// A damaged store file that cannot be moved aside gives way to a loadable
// backup: leaving the backup under its own name would let the next save
// remove the only good copy.
TEST(BackupLoadTest, EachCallFailingOnceLosesNoText) {
  const std::vector<FileSet> setups = {
      {{kStore, kNewText}, {kBackup, kPreviousText}},
      {{kStore, test::kDamagedText}, {kBackup, kPreviousText}},
      {{kStore, test::kDamagedText}, {kBackup, test::kOtherDamagedText}},
      {{kBackup, kPreviousText}},
  };
  for (const FileSet& setup : setups) {
    // Fails call 1, then call 2, and so on, each on a new disk. The loop has no upper bound of its
    // own: it ends at the first number beyond the calls the load makes, when the fault does not
    // fire. A load of five calls is thus run six times.
    for (int number = 1;; ++number) {
      test::MemoryDisk disk;
      for (const auto& [name, bytes] : setup) disk.PutDurable(name, bytes);
      test::FaultInjectingFileSystem faults(disk, test::FaultPlan::FailOnce(number, EIO));
      test::LoadThrough(faults);
      if (!faults.fired()) break;
      const FileSet after = test::FilesOf(disk);
      for (const auto& [name, bytes] : setup) {
        bool kept = false;
        // Looks for the bytes under any name, because a load may rightly rename the backup to the
        // store file or move a damaged file aside.
        for (const auto& entry : after) kept = kept || entry.second == bytes;
        const test::Call& failed = faults.firedCall();
        // The store file must hold the loadable text, not merely exist, before its backup may go.
        // The count comes first because at throws for a name the setup lacks.
        const bool olderBackup =
            name == kBackup && setup.count(kStore) != 0 && setup.at(kStore) == kNewText;
        // The name for the copy can be the path of the failed call or its target, so a failed
        // check of that name and a failed rename onto it both count.
        const bool movingAsideFailed =
            failed.path == test::kUnreadable || failed.target == test::kUnreadable;
        // Only the store file can give way, and only to the loadable backup. With both files
        // damaged there is nothing to gain by dropping either, so both texts must remain.
        const bool damagedGaveWay = name == kStore && movingAsideFailed &&
                                    setup.count(kBackup) != 0 && setup.at(kBackup) == kPreviousText;
        const bool mayGo = olderBackup || damagedGaveWay;
        EXPECT_TRUE(kept || mayGo) << test::Describe(setup) << " with call " << number << " ("
                                   << faults.firedCall().Describe() << ") failing: " << name
                                   << " lost; left " << test::Describe(after);
      }
    }
  }
}

}  // namespace
}  // namespace ambrel
