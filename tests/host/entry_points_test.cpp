// The eight entry points, byte for byte: which reply bytes each one writes,
// which it leaves as the host set them, and the module state it changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "host/host_message.h"
#include "host_loader.h"
#include "store/store_document.h"
#include "support/module_state.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using Bytes = std::vector<unsigned char>;

// A reply buffer as a host hands it over: every byte set to the fill byte.
template <typename Reply>
Reply FilledReply() {
  Reply reply;
  std::memset(&reply, host::HostFillByte, sizeof reply);
  return reply;
}

template <typename Record>
Bytes BytesOf(const Record& record) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&record);
  return Bytes(begin, begin + sizeof record);
}

// The fill bytes with the given 32-bit little-endian words written over them.
Bytes Expected(size_t size, std::vector<std::pair<size_t, uint32_t>> words) {
  Bytes bytes(size, host::HostFillByte);
  for (const auto& [offset, value] : words) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  return bytes;
}

constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetModuleState(); }
  void TearDown() override { test::ResetModuleState(); }
  test::ScopedWorkingDirectory directory_;
};

TEST_F(EntryPointsTest, LoadWritesIdentityAndZerosAndLeavesHostBytes) {
  LoadRequest request;
  std::memset(&request, host::HostFillByte, sizeof request);
  request.callback = &host::RecordingHostCallback;
  auto reply = FilledReply<LoadReply>();
  EXPECT_EQ(0, Load(&request, &reply));

  Bytes expected = Expected(sizeof reply, {{8, 720896}});
  for (size_t i = 12; i < 44; ++i) expected[i] = 0;
  for (size_t i = 52; i < 58; ++i) expected[i] = 0;
  for (size_t i = 60; i < 64; ++i) expected[i] = 0;
  EXPECT_EQ(expected, BytesOf(reply));
  EXPECT_EQ(&host::RecordingHostCallback, RegisteredHostCallback);
  ASSERT_EQ(7u, SectionTable.size());
  EXPECT_STREQ("SuspectTracking", SectionTable[0].container);
  EXPECT_STREQ("ApplicationLayout", SectionTable[6].entry);
  EXPECT_FALSE(SectionTable[3].honourDelete);
}

int32_t OtherCallback(HostMessage*, HostMessageReply*, int32_t) { return 0; }

TEST_F(EntryPointsTest, SecondLoadReplacesCallbackAndKeepsSectionTable) {
  test::LoadWithRecordingCallback();
  LoadRequest request{};
  request.callback = &OtherCallback;
  auto reply = FilledReply<LoadReply>();
  EXPECT_EQ(0, Load(&request, &reply));
  EXPECT_EQ(720896u, reply.moduleId);
  EXPECT_EQ(&OtherCallback, RegisteredHostCallback);
  EXPECT_EQ(7u, SectionTable.size());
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
      {"Read", [] { auto r = FilledReply<ReadReply>(); EXPECT_EQ(0, Read(nullptr, &r)); return BytesOf(r); },
       Expected(sizeof(ReadReply), {{16, kMinusOne}})},
      {"Write", [] { auto r = FilledReply<WriteReply>(); EXPECT_EQ(0, Write(nullptr, &r)); return BytesOf(r); },
       Expected(sizeof(WriteReply), {{16, kMinusOne}, {20, 0}})},
      {"Seek", [] { auto r = FilledReply<SeekReply>(); EXPECT_EQ(0, Seek(nullptr, &r)); return BytesOf(r); },
       Expected(sizeof(SeekReply), {{8, kMinusOne}})},
      {"Close", [] { auto r = FilledReply<CloseReply>(); EXPECT_EQ(0, Close(nullptr, &r)); return BytesOf(r); },
       Expected(sizeof(CloseReply), {{8, 0}})},
      {"Unload", [] { auto r = FilledReply<UnloadReply>(); EXPECT_EQ(0, Unload(nullptr, &r)); return BytesOf(r); },
       Expected(sizeof(UnloadReply), {{8, 0}})},
  };
  for (bool loaded : {false, true}) {
    if (loaded) test::LoadWithRecordingCallback();
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.call()) << c.name << (loaded ? " after Load" : " before Load");
  }
  EXPECT_TRUE(host::ReceivedMessages().empty());
  EXPECT_TRUE(StoreDocument.NoChildren());
}

TEST_F(EntryPointsTest, IoctlCodesOtherThanTwoChangeNothing) {
  test::LoadWithRecordingCallback();
  auto openReply = FilledReply<OpenReply>();
  Open(nullptr, &openReply);
  host::ReceivedMessages().clear();
  const std::string before = xml::CompactText(StoreDocument);

  const std::vector<std::pair<int32_t, uint32_t>> cases = {
      {0, kMinusOne}, {1, kMinusOne}, {3, 0}, {4, kMinusOne}, {-1, kMinusOne}};
  for (const auto& [code, result] : cases) {
    IoctlRequest request{};
    request.code = code;
    const std::string text = "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>";
    request.data = text.c_str();
    request.length = static_cast<uint32_t>(text.size());
    auto reply = FilledReply<IoctlReply>();
    EXPECT_EQ(0, IOCTL(&request, &reply));
    EXPECT_EQ(Expected(sizeof reply, {{12, result}, {16, 0}}), BytesOf(reply)) << "code " << code;
  }
  EXPECT_EQ(before, xml::CompactText(StoreDocument));
  EXPECT_TRUE(host::ReceivedMessages().empty());
}

TEST_F(EntryPointsTest, OpenWritesStatusAndPublicationResult) {
  test::LoadWithRecordingCallback();
  auto reply = FilledReply<OpenReply>();
  EXPECT_EQ(0, Open(nullptr, &reply));
  EXPECT_EQ(Expected(sizeof reply, {{8, 0}, {12, 0}}), BytesOf(reply));
}

// Without a host callback nothing can be delivered: Open still loads, repairs
// and saves the store, and answers -1.
TEST_F(EntryPointsTest, OpenWithoutCallbackSavesStoreAndAnswersMinusOne) {
  for (bool loadedWithNull : {false, true}) {
    test::ResetModuleState();
    if (loadedWithNull) {
      LoadRequest request{};
      request.callback = nullptr;
      LoadReply loadReply;
      Load(&request, &loadReply);
    }
    auto reply = FilledReply<OpenReply>();
    EXPECT_EQ(0, Open(nullptr, &reply));
    EXPECT_EQ(-1, reply.result) << (loadedWithNull ? "null callback" : "no Load");
    EXPECT_TRUE(test::FileExists("ambrel.xml"));
    EXPECT_NE(nullptr, StoreDocument.RootElement());
  }
}

// A refused publication makes Open answer -1; a refused registration does
// not stop the store from being loaded and published.
TEST_F(EntryPointsTest, OpenResultFollowsThePublicationOnly) {
  struct Case {
    host::CallbackAnswer answer;
    int32_t expected;
  };
  for (const Case& c : {Case{{0, 0}, 0}, Case{{0, 5}, -1}, Case{{1, 0}, -1}}) {
    test::ResetModuleState();
    test::LoadWithRecordingCallback();
    host::NextCallbackAnswer() = c.answer;
    auto reply = FilledReply<OpenReply>();
    Open(nullptr, &reply);
    EXPECT_EQ(c.expected, reply.result) << "return " << c.answer.returnValue << " status " << c.answer.status;
    ASSERT_EQ(2u, host::ReceivedMessages().size());
    EXPECT_NE(std::string::npos, host::ReceivedMessages()[1].text.find("<Groups"));
  }
}

TEST_F(EntryPointsTest, DeltaAfterCloseIsMergedLikeAnyOther) {
  test::LoadWithRecordingCallback();
  auto openReply = FilledReply<OpenReply>();
  Open(nullptr, &openReply);
  auto closeReply = FilledReply<CloseReply>();
  Close(nullptr, &closeReply);
  host::ReceivedMessages().clear();

  const std::string delta = "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>";
  IoctlRequest request{};
  request.code = 2;
  request.data = delta.data();
  request.length = static_cast<uint32_t>(delta.size());
  auto reply = FilledReply<IoctlReply>();
  IOCTL(&request, &reply);
  EXPECT_EQ(0, reply.result);
  EXPECT_EQ(1u, host::ReceivedMessages().size());
}

}  // namespace
}  // namespace ambrel
