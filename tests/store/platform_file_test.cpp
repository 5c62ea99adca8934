// The platform's writable file on a real disk: texts longer than the steps
// it writes and starts writeback in arrive whole and in order, whether
// written from memory or copied from another file.
#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "store/file_system.h"
#include "store/support/test_disk.h"
#include "support/refused_system_call.h"

namespace ambrel {
namespace {

// Bytes that differ from their neighbours, so that a step written twice,
// skipped or out of place shows.
std::string NumberedText(size_t length) {
  std::string text;
  text.reserve(length + 16);
  for (size_t line = 0; text.size() < length; ++line) text += std::to_string(line) + '\n';
  text.resize(length);
  return text;
}

// Where two long texts first differ (their common length when one is the
// start of the other, npos when they are equal): a readable failure where a
// comparison of whole megabytes would print them.
size_t FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return std::string::npos;
  const size_t common = std::min(expected.size(), actual.size());
  return static_cast<size_t>(
      std::mismatch(expected.begin(), expected.begin() + common, actual.begin()).first -
      expected.begin());
}

TEST(PlatformFileTest, LongWritesAndCopiesArriveWholeAndInOrder) {
  test::PlatformTestDisk disk;
  FileSystem& fileSystem = disk.fileSystem();
  // Three and a half MiB and an odd tail: several steps and a part step.
  const std::string text = NumberedText((size_t{7} << 19) + 17);
  {
    OpenedFile opened = fileSystem.OpenForWriting("source", "");
    ASSERT_TRUE(opened.status.ok());
    EXPECT_EQ(text.size(), opened.file->Write(text.data(), text.size()));
    EXPECT_TRUE(opened.file->FlushToDevice().ok());
    EXPECT_TRUE(opened.file->Close().ok());
  }
  ASSERT_EQ(std::string::npos, FirstDifference(text, fileSystem.ReadWholeFile("source").bytes));

  // A short piece from memory, a copy that starts off a step's boundary and
  // spans several, then memory again: the copy's steps are counted from the
  // file's start, not from the copy's.
  const size_t from = 1000;
  const size_t length = (size_t{5} << 19) + 3;
  OpenedForReading source = fileSystem.OpenForReading("source");
  ASSERT_TRUE(source.status.ok());
  OpenedFile copy = fileSystem.OpenForWriting("copy", "");
  ASSERT_TRUE(copy.status.ok());
  EXPECT_EQ(5u, copy.file->Write("head\n", 5));
  const WritableFile::CopyCount copied = copy.file->CopyFrom(*source.file, from, length);
  EXPECT_TRUE(copied.status.ok());
  EXPECT_EQ(length, copied.count);
  EXPECT_EQ(text.size(), copy.file->Write(text.data(), text.size()));
  EXPECT_TRUE(copy.file->ErrorIndicator().ok());
  EXPECT_TRUE(copy.file->FlushToDevice().ok());
  EXPECT_TRUE(copy.file->Close().ok());
  EXPECT_EQ(std::string::npos, FirstDifference("head\n" + text.substr(from, length) + text,
                                               fileSystem.ReadWholeFile("copy").bytes));
}

// Where the kernel cannot copy between two files (no copy call before Linux
// 4.5, none across file systems before 5.3), the copy goes through memory
// and arrives all the same.
TEST(PlatformFileTest, CopiesArriveWhereTheKernelCannotCopy) {
  test::PlatformTestDisk disk;
  FileSystem& fileSystem = disk.fileSystem();
  const std::string text = NumberedText((size_t{5} << 19) + 9);
  {
    OpenedFile opened = fileSystem.OpenForWriting("source", "");
    ASSERT_TRUE(opened.status.ok());
    ASSERT_EQ(text.size(), opened.file->Write(text.data(), text.size()));
    ASSERT_TRUE(opened.file->Close().ok());
  }
  for (const int refusal : {ENOSYS, EXDEV}) {
    const std::string verdict = test::WithSystemCallRefused(SYS_copy_file_range, refusal, [&] {
      OpenedForReading source = fileSystem.OpenForReading("source");
      OpenedFile copy = fileSystem.OpenForWriting("copy", "");
      if (!source.status.ok() || !copy.status.ok()) return std::string("not opened");
      const size_t from = 7;
      const size_t length = text.size() - from;
      const WritableFile::CopyCount copied = copy.file->CopyFrom(*source.file, from, length);
      if (!copied.status.ok() || copied.count != length) return std::string("copy failed");
      // A second copy in the same file finds the kernel copy given up.
      if (copy.file->CopyFrom(*source.file, 0, 5).count != 5) return std::string("second copy");
      if (!copy.file->Close().ok()) return std::string("not closed");
      const std::string expected = text.substr(from) + text.substr(0, 5);
      const size_t difference = FirstDifference(expected, fileSystem.ReadWholeFile("copy").bytes);
      return difference == std::string::npos ? std::string()
                                             : "differs at byte " + std::to_string(difference);
    });
    EXPECT_EQ("", verdict) << "copy refused with errno " << refusal;
  }
}

}  // namespace
}  // namespace ambrel
