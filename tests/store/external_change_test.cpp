// A publication copies the unchanged rows of the store file from the file
// the last publication saved, and only while nothing else has touched it:
// whatever another process did to the file in between (a copy over it, an
// edit in place, a truncation, a touch, a file renamed over it), the next
// publication prints every row from the store in memory instead, and the
// file and the host receive what a print of the whole store gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "host_double.h"
#include "store/file_names.h"
#include "store/support/fault_file_system.h"
#include "store_generator.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

std::string OneEntryDelta(int number) {
  return R"(<Kalmo Delta="1"><Alerts ID="720896"><Alert ID="changed-)" + std::to_string(number) +
         R"(" Level="2" /></Alerts></Kalmo>)";
}

// Whether the calls logged from first on copied from another file, or read
// from it what they wrote.
bool Copied(const FaultInjectingFileSystem& fileSystem, size_t first) {
  for (size_t i = first; i < fileSystem.calls().size(); ++i) {
    const CallKind kind = fileSystem.calls()[i].kind;
    if (kind == CallKind::kCopyFrom || kind == CallKind::kReadAt) return true;
  }
  return false;
}

// Overwrites size bytes at offset in place, keeping the file's length.
void EditInPlace(const std::string& path, long offset, const std::string& bytes) {
  const int file = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::pwrite(file, bytes.data(), bytes.size(), offset));
  ::close(file);
}

TEST(ExternalChangeTest, AnyChangeToTheStoreFileMeansEveryRowIsPrintedAgain) {
  struct Case {
    const char* name;
    std::function<void(const std::string& store, const std::string& other)> change;
    bool copies;  // whether the publication after it may copy from the file
  };
  const Case cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}, true},
      {"copied over in place",
       [](const std::string& store, const std::string& other) { WriteFile(store, other); }, false},
      {"edited in place, same length",
       [](const std::string& store, const std::string&) {
         const std::string text = ReadFile(store);
         const long at = static_cast<long>(text.find("ID=\"") + 4);
         EditInPlace(store, at, text[static_cast<size_t>(at)] == 'x' ? "y" : "x");
       },
       false},
      {"truncated",
       [](const std::string& store, const std::string&) {
         ASSERT_EQ(0, ::truncate(store.c_str(), static_cast<off_t>(ReadFile(store).size() / 2)));
       },
       false},
      {"touched",
       [](const std::string& store, const std::string&) {
         ASSERT_EQ(0, ::utimensat(AT_FDCWD, store.c_str(), nullptr, 0));
       },
       false},
      {"another file renamed over it",
       [](const std::string& store, const std::string& other) {
         WriteFile("elsewhere.xml", other);
         ASSERT_EQ(0, std::rename("elsewhere.xml", store.c_str()));
       },
       false},
  };
  const std::string storeText = generator::GenerateStoreText({300, 5});
  const std::string otherText = generator::GenerateStoreText({300, 6});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, storeText);
    FaultInjectingFileSystem counting(PlatformFileSystem(), FaultPlan::None());
    TestModule module(counting);
    ASSERT_EQ(0, module.Open());
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));

    test.change(StoreFileName, otherText);
    const size_t before = counting.calls().size();
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(2)));
    EXPECT_EQ(test.copies, Copied(counting, before));
    ASSERT_EQ(1u, host_double::ReceivedMessages().size());
    EXPECT_EQ(xml::CompactText(module.store()), host_double::ReceivedMessages().back().text);
    EXPECT_EQ(xml::IndentedText(module.store()), ReadFile(StoreFileName));

    // The file this publication saved is the next one's to copy from.
    const size_t afterwards = counting.calls().size();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(3)));
    EXPECT_TRUE(Copied(counting, afterwards));
    EXPECT_EQ(xml::IndentedText(module.store()), ReadFile(StoreFileName));
  }
}

// Open writes the store file it judged with one write, as the loaded text
// printed; a delta then writes only what it changed and copies the rest (or
// reads it from the last store file, where the runs are short).
TEST(ExternalChangeTest, OpenWritesItsJudgedPrintInOneCallAndADeltaCopiesTheRest) {
  ScopedWorkingDirectory directory;
  WriteFile(StoreFileName, generator::GenerateStoreText({300, 5}));
  FaultInjectingFileSystem counting(PlatformFileSystem(), FaultPlan::None());
  TestModule module(counting);
  ASSERT_EQ(0, module.Open());
  const auto count = [&](CallKind kind, size_t from) {
    size_t calls = 0;
    for (size_t i = from; i < counting.calls().size(); ++i)
      calls += counting.calls()[i].kind == kind;
    return calls;
  };
  EXPECT_EQ(1u, count(CallKind::kWrite, 0));
  EXPECT_EQ(0u, count(CallKind::kCopyFrom, 0));
  const size_t before = counting.calls().size();
  ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
  EXPECT_GT(count(CallKind::kCopyFrom, before) + count(CallKind::kReadAt, before), 0u);
  EXPECT_EQ(xml::IndentedText(module.store()), ReadFile(StoreFileName));
}

// A read from the last store file that fails fails the save as a write
// error of its own errno: the delta is undone, the store file is as it was,
// and the next delta saves the store.
TEST(ExternalChangeTest, AFailingReadFromTheLastStoreFileRefusesTheDelta) {
  const std::string storeText = generator::GenerateStoreText({300, 5});
  size_t firstRead = 0;
  {
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, storeText);
    FaultInjectingFileSystem counting(PlatformFileSystem(), FaultPlan::None());
    TestModule module(counting);
    ASSERT_EQ(0, module.Open());
    const size_t before = counting.calls().size();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    for (size_t i = before; i < counting.calls().size() && firstRead == 0; ++i) {
      if (counting.calls()[i].kind == CallKind::kReadAt) firstRead = i + 1;
    }
  }
  ASSERT_NE(0u, firstRead) << "the delta reads no run from the last store file";
  for (const int error : {EIO, ESTALE}) {
    SCOPED_TRACE(error);
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, storeText);
    FaultInjectingFileSystem faults(PlatformFileSystem(),
                                    FaultPlan::FailOnce(static_cast<int>(firstRead), error));
    TestModule module(faults);
    ASSERT_EQ(0, module.Open());
    const std::string opened = ReadFile(StoreFileName);
    const std::string published = xml::CompactText(module.store());
    host_double::ReceivedMessages().clear();
    EXPECT_EQ(-1, module.Merge(OneEntryDelta(1)));
    ASSERT_TRUE(faults.fired());
    EXPECT_EQ("write error " + std::to_string(error), module.module.lastSaveFailure().description);
    EXPECT_TRUE(host_double::ReceivedMessages().empty());
    EXPECT_EQ(opened, ReadFile(StoreFileName));
    EXPECT_EQ(published, xml::CompactText(module.store()));
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    EXPECT_EQ(xml::IndentedText(module.store()), ReadFile(StoreFileName));
  }
}

}  // namespace
}  // namespace ambrel::test
