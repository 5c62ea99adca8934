// A publication reads the unchanged rows back from the store file the last
// publication saved and takes each only when its bytes are what the module
// wrote there. Whatever happened to the file in between (an edit in place of
// the same length on a file system whose times do not show it, with or
// without the old times put back; an edit the instant after the rename; a
// copy, a truncation or another file renamed over it; a byte the disk
// changed under an unchanged file), the next delta answers 0 and leaves the
// store file holding exactly the print of what the host was sent, and a
// fresh Open publishes the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_double.h"
#include "store/file_names.h"
#include "store/support/fault_file_system.h"
#include "store/support/forwarding_file_system.h"
#include "store_generator.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

// Changes entry number of the tracking section: the deltas change other
// entries than the one an outside change reaches.
std::string OneEntryDelta(int number) {
  return R"(<Kalmo Delta="1"><Alerts ID="720896"><Alert ID="changed-)" + std::to_string(number) +
         R"(" Level="2" /></Alerts></Kalmo>)";
}

const std::string& StoreText() {
  static const std::string text = generator::GenerateStoreText({3000, 5});
  return text;
}

// Overwrites bytes at offset in place, keeping the file's length; with
// keepTimes the file's access and modification times are put back after.
void EditInPlace(const std::string& path, size_t offset, const std::string& bytes,
                 bool keepTimes = false) {
  struct stat before {};
  ASSERT_EQ(0, ::stat(path.c_str(), &before));
  const int file = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
            ::pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset)));
  ::close(file);
  if (keepTimes) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
}

// Where an outside edit lands: a value inside the first tracking entry, far
// from the entries the deltas change.
size_t EditedValueAt(const std::string& text) {
  const size_t entry = text.find("<Entry ");
  const size_t value = text.find("=\"", entry);
  return value == std::string::npos ? std::string::npos : value + 2;
}

// The platform's file system as a host's disk may behave under the module:
// the times a stat reports are frozen, as on a file system with coarse
// times (the size and inode stay what they are); every read of a file can
// return one byte otherwise than it stands (rotAt, an offset), as a sector
// the disk corrupted; and an action can follow every successful rename, as
// an editor or a sync tool that reacts to the rename acts.
class CoarseDisk : public ForwardingFileSystem {
 public:
  explicit CoarseDisk(FileSystem& target) : ForwardingFileSystem(target) {}

  size_t rotAt = std::string::npos;
  // Non-zero: every read fails with this errno, as on a failing disk.
  int readError = 0;
  std::function<void(const std::string& to)> afterRename;

  OpenedForReading OpenForReading(const std::string& path) override {
    OpenedForReading opened = ForwardingFileSystem::OpenForReading(path);
    if (opened.file != nullptr) {
      opened.file = std::make_unique<CoarseFile>(std::move(opened.file), *this);
    }
    return opened;
  }

  Status Rename(const std::string& from, const std::string& to) override {
    const Status renamed = ForwardingFileSystem::Rename(from, to);
    if (renamed.ok() && afterRename) afterRename(to);
    return renamed;
  }

 private:
  class CoarseFile : public ReadableFile {
   public:
    CoarseFile(std::unique_ptr<ReadableFile> inner, const CoarseDisk& disk)
        : inner_(std::move(inner)), disk_(disk), identity_(inner_->Identity()) {
      identity_.modified[0] = identity_.changed[0] = 1;
      identity_.modified[1] = identity_.changed[1] = 0;
    }
    const FileIdentity& Identity() const override { return identity_; }
    ReadCount ReadAt(uint64_t offset, char* data, size_t length) override {
      if (disk_.readError != 0) {
        return ReadCount{0, Status::FromErrno("read", "a coarse file", disk_.readError)};
      }
      ReadCount read = inner_->ReadAt(offset, data, length);
      if (disk_.rotAt >= offset && disk_.rotAt - offset < read.count) {
        data[disk_.rotAt - offset] ^= 0x20;
      }
      return read;
    }

   private:
    std::unique_ptr<ReadableFile> inner_;
    const CoarseDisk& disk_;
    FileIdentity identity_;
  };
};

// After the module answered a delta: the host holds the store's compact
// print, the store file its indented print, and (with reopen) a fresh
// module's Open of the directory publishes the same and leaves the same file
// (under a new inode: the module's next save reads back from another file).
// What is wrong, or "".
std::string CheckPublished(const TestModule& module, const std::string& step, bool reopen = true) {
  const auto& received = host_double::ReceivedMessages();
  if (received.empty()) return step + ": nothing was sent";
  const std::string sent = received.back().text;
  if (sent != xml::CompactText(module.store())) return step + ": the host got other than the store";
  const std::string file = ReadFile(StoreFileName);
  if (file != xml::IndentedText(module.store())) {
    return step + ": the store file is not the print of what was sent: " +
           host_double::FirstByteDifference(xml::IndentedText(module.store()), file);
  }
  if (!reopen) return "";
  std::string reopened;
  {
    TestModule fresh;
    if (fresh.Open() != 0) return step + ": a fresh Open answered -1";
    reopened = host_double::ReceivedMessages().back().text;
  }
  if (reopened != sent) return step + ": a fresh Open publishes other than what was sent";
  if (ReadFile(StoreFileName) != file) return step + ": a fresh Open rewrote the file otherwise";
  return "";
}

TEST(ExternalChangeTest, AnOutsideChangeIsOverwrittenByTheNextDeltaWithWhatWasPublished) {
  struct Case {
    const char* name;
    std::function<void(const std::string& store)> change;
  };
  const std::string otherText = generator::GenerateStoreText({3000, 6});
  const Case cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a value edited in place, same length, old times put back",
       [](const std::string& store) {
         const size_t at = EditedValueAt(ReadFile(store));
         EditInPlace(store, at, "BARRIER", true);
       }},
      {"a value edited in place, same length",
       [](const std::string& store) { EditInPlace(store, EditedValueAt(ReadFile(store)), "X"); }},
      {"a quote edited in place into a letter, old times put back",
       [](const std::string& store) {
         EditInPlace(store, EditedValueAt(ReadFile(store)) - 1, "x", true);
       }},
      {"a less-than edited in place, old times put back",
       [](const std::string& store) {
         EditInPlace(store, ReadFile(store).find("<Entry "), "x", true);
       }},
      {"another store copied over it in place",
       [&](const std::string& store) { WriteFile(store, otherText); }},
      {"its own text copied back over it, one line swapped with the next",
       [](const std::string& store) {
         std::string text = ReadFile(store);
         const size_t line = text.find("\n", text.find("<Entry ")) + 1;
         const size_t next = text.find("\n", line) + 1;
         const size_t after = text.find("\n", next) + 1;
         text = text.substr(0, line) + text.substr(next, after - next) +
                text.substr(line, next - line) + text.substr(after);
         WriteFile(store, text);
       }},
      {"truncated",
       [](const std::string& store) {
         ASSERT_EQ(0, ::truncate(store.c_str(), static_cast<off_t>(ReadFile(store).size() / 2)));
       }},
      {"touched",
       [](const std::string& store) {
         ASSERT_EQ(0, ::utimensat(AT_FDCWD, store.c_str(), nullptr, 0));
       }},
      {"another file renamed over it",
       [&](const std::string& store) {
         WriteFile("elsewhere.xml", otherText);
         ASSERT_EQ(0, std::rename("elsewhere.xml", store.c_str()));
       }},
      {"removed", [](const std::string& store) { ASSERT_EQ(0, std::remove(store.c_str())); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, StoreText());
    CoarseDisk disk(PlatformFileSystem());
    TestModule module(disk);
    ASSERT_EQ(0, module.Open());
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    ASSERT_EQ("", CheckPublished(module, "the first delta", false));

    test.change(StoreFileName);
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(2)));
    ASSERT_EQ("", CheckPublished(module, "the delta after the change"));
    ASSERT_EQ(0, module.Merge(OneEntryDelta(3)));
    EXPECT_EQ("", CheckPublished(module, "the delta after that"));
  }
}

// An edit that lands in the instant after the module renamed its new store
// file into place, before the delta has answered: the module never takes
// that file for its own, and the next delta writes what was published.
TEST(ExternalChangeTest, AnEditRightAfterTheRenameIsOverwrittenByTheNextDelta) {
  for (const bool keepTimes : {false, true}) {
    SCOPED_TRACE(keepTimes ? "old times put back" : "times left");
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, StoreText());
    CoarseDisk disk(PlatformFileSystem());
    TestModule module(disk);
    ASSERT_EQ(0, module.Open());
    int edits = 0;
    disk.afterRename = [&](const std::string& to) {
      if (to != StoreFileName) return;
      ++edits;
      EditInPlace(to, EditedValueAt(ReadFile(to)), "BARRIER", keepTimes);
    };
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    ASSERT_EQ(1, edits);
    disk.afterRename = nullptr;
    ASSERT_NE(xml::IndentedText(module.store()), ReadFile(StoreFileName));
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(2)));
    EXPECT_EQ("", CheckPublished(module, "the delta after the edit"));
  }
}

// A byte that reads back otherwise than the module wrote it, with the
// file's identity unchanged (a sector the disk corrupted): in a value, in a
// less-than, in a quote. The delta answers 0 and writes what was published.
TEST(ExternalChangeTest, ABytePrintedOtherwiseOnTheDiskIsNotCarriedIntoTheNextSave) {
  struct Case {
    const char* name;
    std::function<size_t(const std::string& text)> at;
  };
  const Case cases[] = {
      {"a value", [](const std::string& text) { return EditedValueAt(text); }},
      {"a less-than", [](const std::string& text) { return text.find("<Entry "); }},
      {"a quote", [](const std::string& text) { return EditedValueAt(text) - 1; }},
      {"the last byte", [](const std::string& text) { return text.size() - 1; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, StoreText());
    CoarseDisk disk(PlatformFileSystem());
    TestModule module(disk);
    ASSERT_EQ(0, module.Open());
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    disk.rotAt = test.at(ReadFile(StoreFileName));
    for (int delta = 2; delta <= 4; ++delta) {
      host_double::ReceivedMessages().clear();
      ASSERT_EQ(0, module.Merge(OneEntryDelta(delta)));
      ASSERT_EQ("", CheckPublished(module, "delta " + std::to_string(delta), delta == 4));
    }
  }
}

// Open writes the store file it judged with one write, as the loaded text
// printed; a delta then prints only what it changed and reads the rest back
// from the last store file, with no copy the module cannot see.
TEST(ExternalChangeTest, OpenWritesItsJudgedPrintInOneCallAndADeltaReadsTheRestBack) {
  ScopedWorkingDirectory directory;
  WriteFile(StoreFileName, StoreText());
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
  const size_t before = counting.calls().size();
  ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
  EXPECT_GT(count(CallKind::kReadAt, before), 0u);
  EXPECT_EQ(0u, count(CallKind::kCopyFrom, 0));
  EXPECT_EQ(xml::IndentedText(module.store()), ReadFile(StoreFileName));
}

// A read from the last store file that fails (the first, one in the middle
// and the last, once each; or every read) is no failure of the save: the
// rows it would have read are printed from the store, and the delta answers
// 0.
TEST(ExternalChangeTest, AFailingReadFromTheLastStoreFileIsAnsweredByPrinting) {
  std::vector<int> reads;
  {
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, StoreText());
    FaultInjectingFileSystem counting(PlatformFileSystem(), FaultPlan::None());
    TestModule module(counting);
    ASSERT_EQ(0, module.Open());
    const size_t before = counting.calls().size();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    for (size_t i = before; i < counting.calls().size(); ++i) {
      if (counting.calls()[i].kind == CallKind::kReadAt) reads.push_back(static_cast<int>(i + 1));
    }
  }
  ASSERT_GT(reads.size(), 2u) << "the delta reads too little back from the last store file";
  const auto check = [](TestModule& module) {
    ASSERT_EQ(0, module.Open());
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, module.Merge(OneEntryDelta(1)));
    EXPECT_TRUE(module.module.lastSaveFailure().ok());
    EXPECT_EQ("", CheckPublished(module, "the delta"));
  };
  for (const int read : {reads.front(), reads[reads.size() / 2], reads.back()}) {
    SCOPED_TRACE("read call " + std::to_string(read) + " failing");
    ScopedWorkingDirectory directory;
    WriteFile(StoreFileName, StoreText());
    FaultInjectingFileSystem faults(PlatformFileSystem(), FaultPlan::FailOnce(read, ESTALE));
    TestModule module(faults);
    check(module);
    EXPECT_TRUE(faults.fired());
  }
  SCOPED_TRACE("every read failing");
  ScopedWorkingDirectory directory;
  WriteFile(StoreFileName, StoreText());
  CoarseDisk failing(PlatformFileSystem());
  failing.readError = EIO;
  TestModule module(failing);
  check(module);
}

}  // namespace
}  // namespace ambrel::test
