/*
 * Checks how a failure is carried as a kind, an errno and a message, first on Status values built
 * by hand and then on those returned by the real file system. The kind follows from the errno, and
 * the message joins the call, the file or files, and the error's text. The last test provokes real
 * failures in a test directory, so the wording is also checked where the calls are made.
 */
#include "store/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/support/test_disk.h"

namespace ambrel {
namespace {

TEST(StatusTest, FailedCallsNameTheCallTheFileAndTheErrno) {
  struct Case {
    Status status;
    Status::Kind kind;
    int error;
    const char* message;
  };
  // ENOENT becomes NotFound and ENOMEM OutOfMemory, while the other errors here become IoError.
  // With two file names the message joins them by "to". IoError() takes a finished message and
  // leaves the errno at 0.
  const std::vector<Case> cases = {
      {Status::FromErrno("rename", "ambrel.xml.pending", "ambrel.xml", ENOSPC),
       Status::Kind::IoError, ENOSPC,
       "rename ambrel.xml.pending to ambrel.xml: No space left on device"},
      {Status::FromErrno("create", "ambrel.xml.pending", EACCES), Status::Kind::IoError, EACCES,
       "create ambrel.xml.pending: Permission denied"},
      {Status::FromErrno("remove", "ambrel.xml.bak", ENOENT), Status::Kind::NotFound, ENOENT,
       "remove ambrel.xml.bak: No such file or directory"},
      {Status::FromErrno("print", "the store", ENOMEM), Status::Kind::OutOfMemory, ENOMEM,
       "print the store: Cannot allocate memory"},
      {Status::FromErrno("read", "ambrel.xml.bak", NotRegularFile), Status::Kind::IoError,
       NotRegularFile, "read ambrel.xml.bak: not a regular file"},
      // A call that failed without an errno still fails.
      {Status::FromErrno("close", "ambrel.xml.pending", 0), Status::Kind::IoError, EIO,
       "close ambrel.xml.pending: Input/output error"},
      {Status::IoError("only wrote 5 of 10 bytes"), Status::Kind::IoError, 0,
       "only wrote 5 of 10 bytes"},
      // Retold in a caller's words, the failure keeps its kind and errno.
      {Status::FromErrno("create", "ambrel.xml.pending", ENOENT).Retold("create error 2"),
       Status::Kind::NotFound, ENOENT, "create error 2"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.message;
    EXPECT_EQ(c.kind, c.status.kind()) << c.message;
    // Tested in both directions: IsNotFound() must be true for the NotFound rows and false for the
    // rest.
    EXPECT_EQ(c.kind == Status::Kind::NotFound, c.status.IsNotFound()) << c.message;
    EXPECT_EQ(c.error, c.status.error()) << c.message;
    EXPECT_EQ(c.message, c.status.message());
  }
}

TEST(StatusTest, OkHoldsNothing) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(Status::Kind::Ok, ok.kind());
  EXPECT_EQ(0, ok.error());
  EXPECT_EQ("", ok.message());
}

TEST(StatusTest, PlatformCallsNameWhatFailed) {
  test::PlatformTestDisk disk;
  disk.Put("ambrel.xml", "<Kalmo />");
  FileSystem& platform = PlatformFileSystem();
  EXPECT_EQ("rename absent to ambrel.xml: No such file or directory",
            platform.Rename("absent", "ambrel.xml").message());
  EXPECT_EQ("remove absent: No such file or directory", platform.Remove("absent").message());
  // "." is a directory, so the read is refused with NotRegularFile, which has a message of its
  // own.
  const ReadResult read = platform.ReadWholeFile(".");
  EXPECT_EQ(NotRegularFile, read.status.error());
  EXPECT_EQ("read .: not a regular file", read.status.message());
  const OpenedFile opened = platform.OpenForWriting("missing/ambrel.xml", "ambrel.xml");
  EXPECT_TRUE(opened.status.IsNotFound());
  EXPECT_EQ("create missing/ambrel.xml: No such file or directory", opened.status.message());
  // The failed rename onto ambrel.xml and the failed open that named it second must both leave it
  // in place.
  EXPECT_TRUE(platform.CheckExists("ambrel.xml").ok());
}

}  // namespace
}  // namespace ambrel
