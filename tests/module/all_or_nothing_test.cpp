// A delta is all or nothing: 0 means it is merged, the store file holds the
// new document and the host was sent it; -1 means the store in memory, the
// store file and what the host was last sent are as they were, so that the
// same delta sent again publishes exactly the old store plus that delta
// (nothing the refused one built, such as a kept text, shows). Each faulty
// run goes in a child process of its own, so that what the fault leaves
// behind (in the library's parser, say) ends with the child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "host_double.h"
#include "store/file_names.h"
#include "store/support/fault_file_system.h"
#include "store_generator.h"
#include "support/failing_allocations.h"
#include "support/in_child.h"
#include "support/loaded_module.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

const std::string& StoreText() {
  static const std::string text = generator::GenerateStoreText({12, 3});
  return text;
}

// A delta of every kind: groups, layouts, views in trees and folders,
// entries in all sections (some removals, some repeated), and renames.
const std::string& FaultyDelta() {
  static const std::string text = [] {
    generator::DeltaShape shape;
    shape.store = {12, 3};
    shape.entries = 14;
    shape.allSections = true;
    shape.deleteEvery = 3;
    shape.repeatEvery = 5;
    shape.groups = 4;
    shape.layouts = 4;
    shape.views = 6;
    std::string delta = generator::GenerateDeltaText(shape);
    // Account changes too, which act on the stored trees.
    const std::string users =
        R"(<Users><User Username="user-1" NewUsername="renamed" Validated="1" />)"
        R"(<User Username="user-2" Delete="1" Validated="1" /></Users>)";
    delta.insert(delta.rfind("</Kalmo>"), users);
    return delta;
  }();
  return text;
}

// The host's copy of what it is sent is the host's allocation, not the
// module's: it is not failed.
int32_t HostOutsideTheFaults(HostMessage* message, HostMessageReply* reply, int32_t length) {
  const AllocationFaultsPaused paused;
  return host_double::RecordingHostCallback(message, reply, length);
}

// What happens to the store file between Open and the faulty delta: nothing,
// or an edit in place of the same length in every row the delta could read
// back (each "Camera" made "Kamera"), so that every row read back fails its
// checksum and is printed from the store instead.
struct OutsideChange {
  const char* name;
  bool edited;
};
constexpr OutsideChange OutsideChanges[] = {{"", false}, {", the store file edited outside", true}};

// Applies change to the store file in place, keeping its length and inode;
// returns the file's text afterwards.
std::string ChangeOutside(const OutsideChange& change) {
  std::string text = ReadFile(StoreFileName);
  if (!change.edited) return text;
  for (size_t at = 0; (at = text.find("Camera", at)) != std::string::npos; ++at) text[at] = 'K';
  const int file = open(StoreFileName, O_WRONLY);
  if (file < 0 || pwrite(file, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    text.clear();
  }
  if (file >= 0) close(file);
  return text;
}

// A small delta of its own, for a module that holds no store.
const std::string NextDelta =
    R"(<Kalmo Delta="1"><Layouts ID="720896"><Layout Name="after"><Pane /></Layout></Layouts></Kalmo>)";

class AllOrNothingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(StoreFileName, StoreText());
    // What a module that never saw the faulty delta publishes for the next.
    TestModule reference;
    ASSERT_EQ(0, reference.Open());
    storeFile_ = ReadFile(StoreFileName);
    storePublished_ = xml::CompactText(reference.store());
    ASSERT_EQ(0, reference.Merge(FaultyDelta()));
    nextPublished_ = host_double::ReceivedMessages().back().text;
    WriteFile(StoreFileName, storeFile_);
  }

  // After the faulty delta answered result: either it happened whole or not
  // at all; then the same delta, sent again, publishes what it must.
  // With nextDelta false the module's file system is still failing, and only
  // the state after the faulty delta is checked.
  // fileBefore: the store file as the faulty delta found it.
  std::string CheckOutcome(TestModule& module, int result, const std::string& what,
                           const std::string& fileBefore, bool nextDelta = true) {
    const auto& received = host_double::ReceivedMessages();
    if (result == 0) {
      if (received.size() != 1)
        return what + ": answered 0 but sent " + std::to_string(received.size());
      if (ReadFile(StoreFileName) != xml::IndentedText(module.store())) {
        return what + ": answered 0 but the store file does not hold the new store";
      }
      return "";
    }
    if (result != -1) return what + ": answered " + std::to_string(result);
    if (!received.empty()) return what + ": answered -1 but sent a publication";
    // Where a failing rename could not move the previous text back, it
    // waits as the backup, which the next Open takes.
    const std::string kept =
        FileExists(StoreFileName) ? StoreFileName : BackupFileName(StoreFileName);
    if (!FileExists(kept) || ReadFile(kept) != fileBefore) {
      return what + ": answered -1 but the store file changed";
    }
    if (xml::CompactText(module.store()) != storePublished_) {
      return what + ": answered -1 but the store in memory changed";
    }
    if (!nextDelta) return "";
    if (module.Merge(FaultyDelta()) != 0) return what + ": the next delta failed";
    if (received.empty() || received.back().text != nextPublished_) {
      return what + ": the next delta did not publish the old store plus itself";
    }
    if (ReadFile(StoreFileName) != xml::IndentedText(module.store())) {
      return what + ": the next delta's store file is not its publication";
    }
    return "";
  }

  void FailAllocationsInTurn(long stride);

  ScopedWorkingDirectory directory_;
  std::string storeFile_;
  std::string storePublished_;
  std::string nextPublished_;
};

// How an allocation of the delta fails: once, as out of memory or as some
// other exception, or from that allocation on; over the store file as the
// module saved it, or edited outside the module before the delta.
struct AllocationFailure {
  const char* name;
  bool persistent;
  AllocationFault fault;
  const OutsideChange& change;
};
const AllocationFailure AllocationFailures[] = {
    {"out of memory once", false, AllocationFault::OutOfMemory, OutsideChanges[0]},
    {"out of memory from then on", true, AllocationFault::OutOfMemory, OutsideChanges[0]},
    {"another exception", false, AllocationFault::OtherException, OutsideChanges[0]},
    {"out of memory once", false, AllocationFault::OutOfMemory, OutsideChanges[1]}};

// The full table of allocation faults runs in the slow suite.
class AllOrNothingSlowTest : public AllOrNothingTest {};

// Allocations of the delta (parse, checks, merges, printing, save) fail in
// turn, each way of the table: every stride-th one, starting at a different
// one for each way, until the delta makes fewer than that.
void AllOrNothingTest::FailAllocationsInTurn(long stride) {
  const std::string& delta = FaultyDelta();
  long first = 1;
  for (const AllocationFailure& mode : AllocationFailures) {
    long refused = 0;
    for (long number = first;; number += stride) {
      const std::string verdict = InChild([&]() -> std::string {
        TestModule module;
        if (module.Open() != 0) return "Open failed";
        const std::string fileBefore = ChangeOutside(mode.change);
        if (fileBefore.empty()) return "the store file could not be changed";
        module.module.Load(&HostOutsideTheFaults);
        host_double::ReceivedMessages().clear();
        FailAllocation(number, mode.persistent, mode.fault);
        int result = 0;
        try {
          result = module.Merge(delta);
        } catch (...) {
          StopFailingAllocations();
          return "merge threw " + std::to_string(number) + mode.name;
        }
        const bool failed = StopFailingAllocations();
        if (!failed) return result == 0 ? "no fault" : "refused without a fault";
        return CheckOutcome(
            module, result,
            std::string(mode.name) + mode.change.name + " at allocation " + std::to_string(number),
            fileBefore);
      });
      WriteFile(StoreFileName, storeFile_);
      std::remove(BackupFileName(StoreFileName).c_str());
      if (verdict == "no fault") break;
      ASSERT_EQ("", verdict);
      ++refused;
    }
    EXPECT_GT(refused * stride, 100) << mode.name << mode.change.name
                                     << ": the delta makes far more allocations than that";
    first = first % stride + 1;
  }
}

// A part of every way, every 16th allocation: the quick loop's share.
TEST_F(AllOrNothingTest, AFailedAllocationAnywhereUndoesTheWholeDelta) {
  FailAllocationsInTurn(16);
}

// Every allocation of the delta, every way.
TEST_F(AllOrNothingSlowTest, AFailedAllocationAnywhereUndoesTheWholeDelta) {
  FailAllocationsInTurn(1);
}

// Every call of the save through the file-system seam fails in turn: before
// the store file takes the new text the delta is undone; after it, it stands.
TEST_F(AllOrNothingTest, AFailingSaveStepUndoesTheDeltaUntilTheStoreFileHoldsIt) {
  FaultInjectingFileSystem counting(PlatformFileSystem(), FaultPlan::None());
  {
    TestModule module(counting);
    ASSERT_EQ(0, module.Open());
  }
  const int openCalls = static_cast<int>(counting.calls().size());
  WriteFile(StoreFileName, storeFile_);
  for (const OutsideChange& change : OutsideChanges) {
    int undone = 0;
    int stood = 0;
    bool read = false;
    for (int call = openCalls + 1;; ++call) {
      bool fired = false;
      for (const bool persistent : {false, true}) {
        const FaultPlan plan =
            persistent ? FaultPlan::FailFromThenOn(call, EIO) : FaultPlan::FailOnce(call, ENOSPC);
        FaultInjectingFileSystem faults(PlatformFileSystem(), plan);
        TestModule module(faults);
        ASSERT_EQ(0, module.Open());
        const std::string fileBefore = ChangeOutside(change);
        ASSERT_FALSE(fileBefore.empty());
        host_double::ReceivedMessages().clear();
        const int result = module.Merge(FaultyDelta());
        if (!faults.fired()) {
          ASSERT_EQ(0, result);
          break;
        }
        fired = true;
        read = read || faults.firedCall().kind == CallKind::kReadAt;
        const std::string what = "call " + std::to_string(call) + " (" +
                                 faults.firedCall().Describe() + ") failing" +
                                 (persistent ? " from then on" : " once") + change.name;
        (result == 0 ? stood : undone) += 1;
        const std::string verdict = CheckOutcome(module, result, what, fileBefore, !persistent);
        ASSERT_EQ("", verdict);
        WriteFile(StoreFileName, storeFile_);
        std::remove(BackupFileName(StoreFileName).c_str());
      }
      if (!fired) break;
    }
    EXPECT_GT(undone, 4) << "the write phase and the swap refuse the delta" << change.name;
    EXPECT_GT(stood, 0) << "a failure after the rename leaves the delta standing" << change.name;
    EXPECT_TRUE(read) << "no read back from the last store file failed" << change.name;
  }
}

// Bytes of address space the process holds now.
[[maybe_unused]] size_t AddressSpaceNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 7, "VmSize:") == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

// An Open that runs out of memory over a large store leaves the module
// without a store: deltas are refused and touch nothing, nothing is kept
// aside, and an Open with enough memory publishes the whole store.
TEST(OpenOutOfMemoryTest, DeltasAreRefusedUntilAnOpenSucceeds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#else
  ScopedWorkingDirectory directory;
  WriteFile(StoreFileName, generator::GenerateStoreText({20000, 5}));
  // Opened in a child of its own, so that no memory this process freed could
  // serve the limited Open below.
  const std::string published = InChild([]() -> std::string {
    TestModule reference;
    if (reference.Open() != 0) return "";
    return host_double::ReceivedMessages().back().text;
  });
  ASSERT_NE(std::string::npos, published.find("<Kalmo"));
  const std::string file = ReadFile(StoreFileName);
  const std::string verdict = InChild([&]() -> std::string {
    auto module = LoadModuleUnderTest();
    if (module == nullptr) return "the module does not load";
    host_double::CallLoad(*module, &host_double::RecordingHostCallback);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlimit saved = limit;
    // Memory freed earlier would serve the load without asking for more.
    malloc_trim(0);
    limit.rlim_cur = AddressSpaceNow() + file.size();
    setrlimit(RLIMIT_AS, &limit);
    const int opened = host_double::CallOpen(*module);
    setrlimit(RLIMIT_AS, &saved);
    if (opened != -1) return "Open answered " + std::to_string(opened) + " without memory";
    if (host_double::CallIoctl(*module, 2, NextDelta) != -1)
      return "a delta after it was not refused";
    if (ReadFile(StoreFileName) != file) return "the store file changed";
    if (FileExists(StoreFileName + std::string(".unreadable"))) return "the store was kept aside";
    host_double::ReceivedMessages().clear();
    if (host_double::CallOpen(*module) != 0) return "the next Open failed";
    if (host_double::ReceivedMessages().back().text != published)
      return "the next Open lost the store";
    return "";
  });
  EXPECT_EQ("", verdict);
#endif
}

}  // namespace
}  // namespace ambrel::test
