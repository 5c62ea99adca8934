// Every publication is the store printed, to the byte: one module opens a
// realistic store and takes a long run of pseudo-random deltas of every kind.
// After each delta that published, the host holds the compact text of the
// store in memory and the store file its indented text; after each delta
// that did not (refused, changing nothing, or undone when its save failed),
// the store file, the store in memory and what the host holds are as they
// were. Now and then a fresh module's Open of the same directory keeps
// nothing aside, publishes what the host was sent last and rewrites the same
// file: the module never writes a store file that its load calls damaged. At
// random steps the store file is changed outside the module before the
// delta (one byte edited in place, its old times put back), or one byte
// reads back otherwise than it stands (as a sector the disk corrupted): the
// next publication still writes the store's print, and until then the file
// keeps the outside change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "host_double.h"
#include "module/support/random_deltas.h"
#include "store/file_names.h"
#include "store/file_system.h"
#include "store/support/forwarding_file_system.h"
#include "store_generator.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t DeltasPerSeed = 250;
#else
constexpr size_t DeltasPerSeed = 1000;
#endif
constexpr size_t FreshOpenEvery = 250;

// The platform's file system, whose next save can be made to fail: the
// store file's new text cannot be opened for writing; and whose reads during
// the next delta can return one byte otherwise than it stands.
class FailingSaves : public ForwardingFileSystem {
 public:
  FailingSaves() : ForwardingFileSystem(PlatformFileSystem()) {}

  void FailNextSave() { failNext_ = true; }
  void RotNextReads(uint64_t offset) { rotAt_ = offset; }
  // True when a save failed since the last call; a failure not used is
  // called off, and so is a rot.
  bool Failed() {
    const bool failed = failed_;
    failed_ = failNext_ = false;
    rotAt_ = UINT64_MAX;
    return failed;
  }

  OpenedForReading OpenForReading(const std::string& path) override {
    OpenedForReading opened = ForwardingFileSystem::OpenForReading(path);
    if (opened.file != nullptr && rotAt_ != UINT64_MAX) {
      opened.file = std::make_unique<RottenFile>(std::move(opened.file), rotAt_);
    }
    return opened;
  }

  OpenedFile OpenForWriting(const std::string& path, const std::string& permissionsFrom) override {
    if (!failNext_) return ForwardingFileSystem::OpenForWriting(path, permissionsFrom);
    failNext_ = false;
    failed_ = true;
    return {nullptr, Status::FromErrno("create", path, EIO)};
  }

 private:
  class RottenFile : public ReadableFile {
   public:
    RottenFile(std::unique_ptr<ReadableFile> inner, uint64_t at)
        : inner_(std::move(inner)), at_(at) {}
    const FileIdentity& Identity() const override { return inner_->Identity(); }
    ReadCount ReadAt(uint64_t offset, char* data, size_t length) override {
      ReadCount read = inner_->ReadAt(offset, data, length);
      if (at_ >= offset && at_ - offset < read.count) data[at_ - offset] ^= 0x01;
      return read;
    }

   private:
    std::unique_ptr<ReadableFile> inner_;
    uint64_t at_;
  };

  bool failNext_ = false;
  bool failed_ = false;
  uint64_t rotAt_ = UINT64_MAX;
};

// The module of one run and what it published last: the host's text and the
// store file's bytes.
class Sequence {
 public:
  // Opens the store file of the working directory; what is wrong, or "".
  std::string Open() {
    if (module_.Open() != 0) return "Open answered -1";
    const auto& received = host_double::ReceivedMessages();
    if (received.size() != 2) return "Open sent " + std::to_string(received.size()) + " messages";
    if (FileExists(UnreadableFileName(StoreFileName, 0))) return "Open kept the store file aside";
    return Published(received.back().text);
  }

  // What is wrong after the module answered result to the delta, or "".
  std::string Check(const RandomDelta& delta, int result) {
    const auto& received = host_double::ReceivedMessages();
    const bool saveFailed = disk_.Failed();
    failedSaves_ += saveFailed ? 1 : 0;
    if (result != (delta.refused || saveFailed ? -1 : 0)) {
      return "answered " + std::to_string(result) + (saveFailed ? " after a failed save" : "");
    }
    if (received.size() > 1) return "sent " + std::to_string(received.size()) + " messages";
    if (received.empty()) {
      ++unpublished_;
      if (ReadFile(StoreFileName) != file_) {
        return "the store file changed without a publication: " +
               host_double::FirstByteDifference(file_, ReadFile(StoreFileName));
      }
      const std::string store = xml::CompactText(module_.store());
      if (store != lastPublication_) {
        return "the store in memory changed without a publication: " +
               host_double::FirstByteDifference(lastPublication_, store);
      }
      return "";
    }
    if (delta.changesNothing) return "a delta that changes nothing was published";
    ++published_;
    return Published(received.front().text);
  }

  // Changes one byte of the store file at offset, in place, and puts its old
  // times back: until the next publication it holds this text.
  void EditOutside(size_t offset) {
    struct stat before {};
    ASSERT_EQ(0, ::stat(StoreFileName, &before));
    ASSERT_LT(offset, file_.size());
    file_[offset] = file_[offset] == 'x' ? 'y' : 'x';
    const int file = ::open(StoreFileName, O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(1, ::pwrite(file, &file_[offset], 1, static_cast<off_t>(offset)));
    ::close(file);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, StoreFileName, times, 0));
    editedOutside_ = true;
  }
  void RotNextReads(uint64_t offset) { disk_.RotNextReads(offset); }
  size_t fileSize() const { return file_.size(); }

  // What is wrong with a fresh module's Open of the same directory, or "".
  // Not asked while the store file holds an outside change: a fresh Open
  // then loads the changed file.
  std::string CheckFreshOpen() const {
    if (editedOutside_) return "";
    std::string publication;
    {
      TestModule fresh;
      if (fresh.Open() != 0) return "a fresh Open answered -1";
      if (FileExists(UnreadableFileName(StoreFileName, 0))) {
        return "a fresh Open kept the module's own store file aside";
      }
      publication = host_double::ReceivedMessages().back().text;
    }
    if (publication != lastPublication_) {
      return "a fresh Open publishes other than the last publication: " +
             host_double::FirstByteDifference(lastPublication_, publication);
    }
    if (ReadFile(StoreFileName) != file_) return "a fresh Open rewrote the store file otherwise";
    return "";
  }

  int Merge(const std::string& delta) { return module_.Merge(delta); }
  void FailNextSave() { disk_.FailNextSave(); }

  const xml::Document& store() const { return module_.store(); }
  size_t published() const { return published_; }
  size_t unpublished() const { return unpublished_; }
  size_t failedSaves() const { return failedSaves_; }

 private:
  // The store was just published as sent: both forms printed from it now.
  std::string Published(const std::string& sent) {
    const std::string compact = xml::CompactText(module_.store());
    if (sent != compact)
      return "the host was sent other than the store: " +
             host_double::FirstByteDifference(compact, sent);
    const std::string file = ReadFile(StoreFileName);
    const std::string indented = xml::IndentedText(module_.store());
    if (file != indented)
      return "the store file holds other than the store: " +
             host_double::FirstByteDifference(indented, file);
    lastPublication_ = sent;
    file_ = file;
    editedOutside_ = false;
    return "";
  }

  FailingSaves disk_;
  TestModule module_{disk_};
  std::string lastPublication_;
  std::string file_;
  bool editedOutside_ = false;
  size_t published_ = 0;
  size_t unpublished_ = 0;
  size_t failedSaves_ = 0;
};

// One run: the seed of the deltas and of the store, the store's size (0: no
// store file, the deltas build the store from the fresh skeleton) and
// containers added at the end of its root.
struct SequenceRun {
  uint64_t seed;
  uint32_t entries;
  const char* extra;
};

// Second containers of two sections: every one receives the entries.
constexpr const char* SecondContainers =
    R"(<Alerts ID="720896"><Alert ID="kept"><Action Type="Email" /></Alert></Alerts>)"
    R"(<!-- copies --><Metadata ID="720896" IsSupported="1"><!-- beside entries --></Metadata>)";

void PrintTo(const SequenceRun& run, std::ostream* out) {
  *out << "seed " << run.seed << ", " << run.entries << " entries";
}

class PublicationSequenceTest : public ::testing::TestWithParam<SequenceRun> {};

TEST_P(PublicationSequenceTest, EveryPublicationIsTheStorePrintedToTheByte) {
  const SequenceRun& run = GetParam();
  ScopedWorkingDirectory directory;
  if (run.entries != 0) {
    std::string store = generator::GenerateStoreText({run.entries, run.seed});
    store.insert(store.rfind("</Kalmo>"), run.extra);
    WriteFile(StoreFileName, store);
  }
  Sequence sequence;
  ASSERT_EQ("", sequence.Open());
  RandomDeltas deltas(run.seed);
  uint64_t outside = run.seed;
  size_t editedOutside = 0;
  size_t rotted = 0;
  for (size_t i = 0; i < DeltasPerSeed; ++i) {
    const RandomDelta delta = deltas.Next(*sequence.store().RootElement());
    host_double::ReceivedMessages().clear();
    // Now and then the save fails: the delta is undone.
    if (i % 23 == 11) sequence.FailNextSave();
    // Now and then the store file changes outside, or one of its bytes
    // reads back otherwise, at a random place before a random delta.
    outside = outside * 6364136223846793005ull + 1442695040888963407ull;
    if ((outside >> 33) % 13 == 0) {
      const size_t at = static_cast<size_t>((outside >> 40) % sequence.fileSize());
      if ((outside >> 20) % 2 == 0) {
        sequence.EditOutside(at);
        ++editedOutside;
      } else {
        sequence.RotNextReads(at);
        ++rotted;
      }
    }
    std::string fault = sequence.Check(delta, sequence.Merge(delta.text));
    if (fault.empty() && (i + 1) % FreshOpenEvery == 0) fault = sequence.CheckFreshOpen();
    ASSERT_TRUE(fault.empty()) << "seed " << run.seed << ", delta " << i << ": " << fault
                               << "\ndelta: " << host_double::Printable(delta.text, 4000);
  }
  // Most deltas change the store; some leave it.
  EXPECT_GT(sequence.published(), DeltasPerSeed / 2);
  EXPECT_GT(sequence.unpublished(), 0u);
  EXPECT_GT(sequence.failedSaves(), 0u);
  EXPECT_GT(editedOutside, 0u);
  EXPECT_GT(rotted, 0u);
  for (size_t trait = 0; trait < DeltaTraitCount; ++trait) {
    EXPECT_GT(deltas.counts()[trait], 0u) << "no delta held: " << DeltaTraitName(trait);
  }
}

INSTANTIATE_TEST_SUITE_P(, PublicationSequenceTest,
                         ::testing::Values(SequenceRun{1, 400, ""}, SequenceRun{20260, 500, ""},
                                           SequenceRun{77, 150, SecondContainers},
                                           SequenceRun{5, 0, ""}),
                         [](const ::testing::TestParamInfo<SequenceRun>& param) {
                           return "Seed" + std::to_string(param.param.seed);
                         });

}  // namespace
}  // namespace ambrel::test
