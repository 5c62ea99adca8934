// The platform's writable file on a real disk: texts longer than the steps
// it writes and starts writeback in arrive whole and in order, whether
// written from memory or copied from another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "store/file_system.h"
#include "store/support/test_disk.h"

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

}  // namespace
}  // namespace ambrel
