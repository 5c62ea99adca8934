// The crash-safe save on real files: what it leaves behind on success, the
// order of its file operations, and the failures a real directory produces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/support/fault_file_system.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "xml/document.h"

namespace ambrel {
namespace {

using test::FileSet;
using test::kBackup;
using test::kNewText;
using test::kPending;
using test::kPreviousText;
using test::kStore;

class SafeSaveTest : public ::testing::Test {
 protected:
  // Saves text as the store file; records the failure beside a marker left
  // by an earlier failed save, which a successful save must keep.
  bool Save(const std::string& text, FileSystem& fileSystem = PlatformFileSystem()) {
    return test::SaveText(fileSystem, text, kStore.c_str(), failure_);
  }

  // The tests use relative file names, even in their direct mkdir call, so this disk has to be set
  // up before the first of them is used.
  test::PlatformTestDisk disk_;
  Status failure_ = Status::IoError("earlier failure");
};

TEST_F(SafeSaveTest, LeavesOnlyTheStoreFileWithTheNewText) {
  struct Case {
    const char* name;
    FileSet before;
  };
  // The long leftover tests that opening the pending file empties it: if the new text only
  // overwrote the start, the second copy of kNewText and "tail" would remain behind it and be
  // renamed into place with it.
  const std::vector<Case> cases = {
      {"first save", {}},
      {"over a store file", {{kStore, kPreviousText}}},
      {"over a leftover pending file longer than the text",
       {{kStore, kPreviousText}, {kPending, kNewText + kNewText + "tail"}}},
      {"over a leftover backup", {{kStore, kPreviousText}, {kBackup, test::kOlderText}}},
      {"with only a backup", {{kBackup, kPreviousText}}},
  };
  for (const Case& c : cases) {
    // Each case gets its own disk, since a shared one would carry the files of one case into the
    // next.
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
    Status failure = Status::IoError("earlier failure");
    EXPECT_TRUE(test::SaveText(PlatformFileSystem(), kNewText, kStore.c_str(), failure)) << c.name;
    EXPECT_EQ((FileSet{{kStore, kNewText}}), disk.Files()) << c.name;
    EXPECT_EQ("earlier failure", failure.message()) << c.name;
  }
}

TEST_F(SafeSaveTest, MakesItsFileOperationsInProtocolOrder) {
  disk_.Put(kStore, kPreviousText);
  test::FaultInjectingFileSystem logged(PlatformFileSystem(), test::FaultPlan::None());
  ASSERT_TRUE(Save(kNewText, logged));
  std::vector<std::string> calls;
  for (const test::Call& call : logged.calls()) calls.push_back(call.Describe());
  // The text is flushed and closed before any rename, so the store name is not given to bytes that
  // may not have reached the device. The backup is removed twice: first to clear the name for the
  // previous store file, then to drop that file once the new text is in place. The directory sync
  // comes last because it has to cover the renames. A change to this order changes what a stopped
  // save can leave behind.
  const std::vector<std::string> expected = {
      "open for writing ambrel.xml.pending",
      "write ambrel.xml.pending",
      "error indicator ambrel.xml.pending",
      "flush to device ambrel.xml.pending",
      "close ambrel.xml.pending",
      "check exists ambrel.xml",
      "remove ambrel.xml.bak",
      "rename ambrel.xml -> ambrel.xml.bak",
      "rename ambrel.xml.pending -> ambrel.xml",
      "remove ambrel.xml.bak",
      "sync directory ambrel.xml",
  };
  EXPECT_EQ(expected, calls);
}

TEST_F(SafeSaveTest, DirectoryThatDoesNotExistIsACreateErrorAndCreatesNothing) {
  EXPECT_FALSE(test::SaveText(PlatformFileSystem(), kNewText, "missing/ambrel.xml", failure_));
  // The message is the save's own wording, with errno 2 (ENOENT) at its end, yet the kind and
  // errno of the failed open stay readable beside it.
  EXPECT_TRUE(failure_.IsNotFound());
  EXPECT_EQ(ENOENT, failure_.error());
  EXPECT_EQ("create error 2", failure_.message());
  EXPECT_EQ(FileSet{}, disk_.Files());
}

TEST_F(SafeSaveTest, BackupThatCannotBeRemovedFailsTheSwapAndKeepsTheStoreFile) {
  disk_.Put(kStore, kPreviousText);
  // A directory in the backup's place makes its removal fail. That step comes before the store
  // file is renamed, so the store file still holds the previous text, and the pending file is gone
  // from the set compared below.
  ASSERT_EQ(0, mkdir(kBackup.c_str(), 0755));
  EXPECT_FALSE(Save(kNewText));
  EXPECT_EQ(Status::Kind::IoError, failure_.kind());
  EXPECT_EQ("xml file swap failed", failure_.message());
  EXPECT_EQ((FileSet{{kStore, kPreviousText}, {kBackup, test::kDirectoryContent}}), disk_.Files());
}

TEST_F(SafeSaveTest, ShortWriteWithoutErrorReportsBothCounts) {
  disk_.Put(kStore, kPreviousText);
  // Call 2 is the write; the double lets it store half of the ten bytes.
  test::FaultInjectingFileSystem shortWrite(PlatformFileSystem(), test::FaultPlan::ShortWrite(2));
  EXPECT_FALSE(Save("0123456789", shortWrite));
  // The plan counts calls, not writes. If the write stopped being call 2, this check would show
  // that the short write never happened, before the message is compared.
  ASSERT_TRUE(shortWrite.fired());
  EXPECT_EQ(Status::Kind::IoError, failure_.kind());
  EXPECT_EQ("only wrote 5 of 10 bytes", failure_.message());
  EXPECT_EQ((FileSet{{kStore, kPreviousText}}), disk_.Files());
}

// A successful save does not promise a file that loads: no nodes print as zero bytes, which
// replace the previous text, and the parser then reports an empty document.
TEST_F(SafeSaveTest, DocumentWithoutNodesIsSavedAsAnEmptyFileThatDoesNotLoad) {
  disk_.Put(kStore, kPreviousText);
  const TiXmlDocument empty;
  EXPECT_TRUE(test::SaveDocument(PlatformFileSystem(), empty, kStore.c_str(), failure_));
  EXPECT_EQ((FileSet{{kStore, ""}}), disk_.Files());

  xml::Document loaded;
  EXPECT_FALSE(test::LoadStore(PlatformFileSystem(), loaded, kStore.c_str()));
  EXPECT_EQ(xml::ErrorDocumentEmpty, loaded.ErrorId());
}

TEST_F(SafeSaveTest, SavesTheIndentedFormWithoutTheByteOrderMarkItWasLoadedWith) {
  disk_.Put(kStore, "\xEF\xBB\xBF<Kalmo Delta=\"0\"><Views ID=\"720896\"/></Kalmo>");
  xml::Document document;
  ASSERT_TRUE(test::LoadStore(PlatformFileSystem(), document, kStore.c_str()));
  EXPECT_TRUE(test::SaveDocument(PlatformFileSystem(), document, kStore.c_str(), failure_));
  // The expected text begins directly with "<", so the three bytes EF BB BF are gone; nesting adds
  // four spaces, and an empty element gets a space before its slash.
  const std::string saved =
      "<Kalmo Delta=\"0\">\n"
      "    <Views ID=\"720896\" />\n"
      "</Kalmo>\n";
  EXPECT_EQ((FileSet{{kStore, saved}}), disk_.Files());
}

}  // namespace
}  // namespace ambrel
