// The eight entry points of the built module, byte for byte: which reply
// bytes each one writes, which it leaves as the host set them, and what they
// change. Every test loads the module afresh, as a host process does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "host_double.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using Bytes = std::vector<unsigned char>;

// A reply buffer as a host hands it over: every byte set to the fill byte.
template <typename Reply>
Reply FilledReply() {
  Reply reply;
  std::memset(&reply, host_double::HostFillByte, sizeof reply);
  return reply;
}

template <typename Record>
Bytes BytesOf(const Record& record) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&record);
  return Bytes(begin, begin + sizeof record);
}

// The fill bytes with the given 32-bit little-endian words written over them.
Bytes Expected(size_t size, std::vector<std::pair<size_t, uint32_t>> words) {
  Bytes bytes(size, host_double::HostFillByte);
  for (const auto& [offset, value] : words) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  return bytes;
}

constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reload(); }

  // A fresh copy of the module, as a new host process loads it.
  void Reload() {
    module_.reset();
    module_ = test::LoadModuleUnderTest();
    ASSERT_NE(nullptr, module_);
  }
  void LoadWithRecordingCallback() {
    host_double::CallLoad(*module_, &host_double::RecordingHostCallback);
  }
  std::string Published() const {
    return host_double::ReceivedMessages().empty() ? ""
                                                   : host_double::ReceivedMessages().back().text;
  }

  test::ScopedWorkingDirectory directory_;
  std::unique_ptr<host_double::LoadedModule> module_;
};

TEST_F(EntryPointsTest, LoadWritesIdentityAndZerosAndLeavesHostBytes) {
  LoadRequest request;
  std::memset(&request, host_double::HostFillByte, sizeof request);
  request.callback = &host_double::RecordingHostCallback;
  auto reply = FilledReply<LoadReply>();
  EXPECT_EQ(0, module_->load(&request, &reply));

  Bytes expected = Expected(sizeof reply, {{8, 720896}});
  for (size_t i = 12; i < 44; ++i) expected[i] = 0;
  for (size_t i = 52; i < 58; ++i) expected[i] = 0;
  for (size_t i = 60; i < 64; ++i) expected[i] = 0;
  EXPECT_EQ(expected, BytesOf(reply));
  // The callback is registered and the section table filled: Open delivers
  // the registration and the store with every section to it.
  EXPECT_EQ(0, host_double::CallOpen(*module_));
  ASSERT_EQ(2u, host_double::ReceivedMessages().size());
  EXPECT_EQ(test::FreshStorePublished, Published());
}

int otherCallbackCalls = 0;
int32_t CountingCallback(HostMessage*, HostMessageReply*, int32_t) {
  ++otherCallbackCalls;
  return 0;
}

TEST_F(EntryPointsTest, SecondLoadReplacesCallbackAndKeepsSectionTable) {
  LoadWithRecordingCallback();
  LoadRequest request{};
  request.callback = &CountingCallback;
  auto reply = FilledReply<LoadReply>();
  EXPECT_EQ(0, module_->load(&request, &reply));
  EXPECT_EQ(720896u, reply.moduleId);
  otherCallbackCalls = 0;
  EXPECT_EQ(0, host_double::CallOpen(*module_));
  EXPECT_EQ(2, otherCallbackCalls);
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
  // One row per section: an entry is merged once, not once per Load.
  EXPECT_EQ(0, host_double::CallIoctl(
                   *module_, 2,
                   R"(<Kalmo Delta="1"><Alerts ID="720896"><Alert ID="7" /></Alerts></Kalmo>)"));
  const std::string file = test::ReadFile("ambrel.xml");
  EXPECT_EQ(file.find("<Alert ID=\"7\" />"), file.rfind("<Alert ID=\"7\" />"));
  EXPECT_NE(std::string::npos, file.find("<Alert ID=\"7\" />"));
}

// Read, Write, Seek, Close and Unload write only their listed fields, at any
// time, before Load included.
TEST_F(EntryPointsTest, SimpleEntryPointsWriteOnlyTheirFields) {
  struct Case {
    const char* name;
    std::function<Bytes()> call;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"Read",
       [this] {
         auto r = FilledReply<ReadReply>();
         EXPECT_EQ(0, module_->read(nullptr, &r));
         return BytesOf(r);
       },
       Expected(sizeof(ReadReply), {{16, kMinusOne}})},
      {"Write",
       [this] {
         auto r = FilledReply<WriteReply>();
         EXPECT_EQ(0, module_->write(nullptr, &r));
         return BytesOf(r);
       },
       Expected(sizeof(WriteReply), {{16, kMinusOne}, {20, 0}})},
      {"Seek",
       [this] {
         auto r = FilledReply<SeekReply>();
         EXPECT_EQ(0, module_->seek(nullptr, &r));
         return BytesOf(r);
       },
       Expected(sizeof(SeekReply), {{8, kMinusOne}})},
      {"Close",
       [this] {
         auto r = FilledReply<CloseReply>();
         EXPECT_EQ(0, module_->close(nullptr, &r));
         return BytesOf(r);
       },
       Expected(sizeof(CloseReply), {{8, 0}})},
      {"Unload",
       [this] {
         auto r = FilledReply<UnloadReply>();
         EXPECT_EQ(0, module_->unload(nullptr, &r));
         return BytesOf(r);
       },
       Expected(sizeof(UnloadReply), {{8, 0}})},
  };
  for (bool loaded : {false, true}) {
    if (loaded) LoadWithRecordingCallback();
    for (const Case& c : cases)
      EXPECT_EQ(c.expected, c.call()) << c.name << (loaded ? " after Load" : " before Load");
  }
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
  EXPECT_FALSE(test::FileExists("ambrel.xml"));
}

TEST_F(EntryPointsTest, IoctlCodesOtherThanTwoChangeNothing) {
  LoadWithRecordingCallback();
  host_double::CallOpen(*module_);
  host_double::ReceivedMessages().clear();
  const std::string before = test::ReadFile("ambrel.xml");

  const std::vector<std::pair<int32_t, uint32_t>> cases = {
      {0, kMinusOne}, {1, kMinusOne}, {3, 0}, {4, kMinusOne}, {-1, kMinusOne}};
  for (const auto& [code, result] : cases) {
    IoctlRequest request{};
    request.code = code;
    const std::string text = "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>";
    request.data = text.c_str();
    request.length = static_cast<uint32_t>(text.size());
    auto reply = FilledReply<IoctlReply>();
    EXPECT_EQ(0, module_->ioctl(&request, &reply));
    EXPECT_EQ(Expected(sizeof reply, {{12, result}, {16, 0}}), BytesOf(reply)) << "code " << code;
  }
  EXPECT_EQ(before, test::ReadFile("ambrel.xml"));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
}

TEST_F(EntryPointsTest, OpenWritesStatusAndPublicationResult) {
  LoadWithRecordingCallback();
  auto reply = FilledReply<OpenReply>();
  EXPECT_EQ(0, module_->open(nullptr, &reply));
  EXPECT_EQ(Expected(sizeof reply, {{8, 0}, {12, 0}}), BytesOf(reply));
}

// Without a host callback nothing can be delivered: Open still loads, repairs
// and saves the store, and answers -1.
TEST_F(EntryPointsTest, OpenWithoutCallbackSavesStoreAndAnswersMinusOne) {
  for (bool loadedWithNull : {false, true}) {
    Reload();
    std::remove("ambrel.xml");
    if (loadedWithNull) {
      LoadRequest request{};
      request.callback = nullptr;
      LoadReply loadReply;
      module_->load(&request, &loadReply);
    }
    auto reply = FilledReply<OpenReply>();
    EXPECT_EQ(0, module_->open(nullptr, &reply));
    EXPECT_EQ(-1, reply.result) << (loadedWithNull ? "null callback" : "no Load");
    // Without Load there are no section rows, so only the fixed containers.
    EXPECT_NE(std::string::npos, test::ReadFile("ambrel.xml").find("<Layouts ID=\"720896\" />"));
  }
}

// A refused publication makes Open answer -1; a refused registration does
// not stop the store from being loaded and published.
TEST_F(EntryPointsTest, OpenResultFollowsThePublicationOnly) {
  struct Case {
    host_double::CallbackAnswer answer;
    int32_t expected;
  };
  for (const Case& c : {Case{{0, 0}, 0}, Case{{0, 5}, -1}, Case{{1, 0}, -1}}) {
    Reload();
    LoadWithRecordingCallback();
    host_double::NextCallbackAnswer() = c.answer;
    auto reply = FilledReply<OpenReply>();
    module_->open(nullptr, &reply);
    EXPECT_EQ(c.expected, reply.result)
        << "return " << c.answer.returnValue << " status " << c.answer.status;
    ASSERT_EQ(2u, host_double::ReceivedMessages().size());
    EXPECT_NE(std::string::npos, host_double::ReceivedMessages()[1].text.find("<Groups"));
  }
}

TEST_F(EntryPointsTest, DeltaAfterCloseIsMergedLikeAnyOther) {
  LoadWithRecordingCallback();
  host_double::CallOpen(*module_);
  auto closeReply = FilledReply<CloseReply>();
  module_->close(nullptr, &closeReply);
  host_double::ReceivedMessages().clear();

  const std::string delta = "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>";
  IoctlRequest request{};
  request.code = 2;
  request.data = delta.data();
  request.length = static_cast<uint32_t>(delta.size());
  auto reply = FilledReply<IoctlReply>();
  module_->ioctl(&request, &reply);
  EXPECT_EQ(0, reply.result);
  EXPECT_EQ(1u, host_double::ReceivedMessages().size());
}

}  // namespace
}  // namespace ambrel
