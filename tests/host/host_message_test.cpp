// Host messages: the record the host receives, byte for byte on this
// platform, and how the callback's outcome becomes SendToHost's result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_double.h"
#include "module/host_delivery.h"
#include "module/registration.h"

namespace ambrel {
namespace {

// The word is copied out rather than read through a cast pointer, so the offset needs no
// alignment. It comes back in the platform's own byte order, and offset plus four must stay inside
// the record.
uint32_t WordAt(const HostMessage& message, size_t offset) {
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&message) + offset, sizeof word);
  return word;
}

class HostMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host double keeps its messages and its next answer outside the fixture, so they outlive
    // a test. Clearing them on both sides keeps one test's refusal or messages from reaching the
    // next.
    host_double::ReceivedMessages().clear();
    host_double::NextCallbackAnswer() = host_double::CallbackAnswer{};
  }
  void TearDown() override { SetUp(); }
};

TEST_F(HostMessageTest, RegistrationTextIsExact) {
  const std::string expected =
      "<?xml ?><Kalmo Delta=\"0\"><Modules><Module Name=\"Ambrel\" ID=\"720896\" "
      "Version=\"20.06.8.0\" /></Modules></Kalmo>";
  EXPECT_EQ(expected, RegistrationText());
  // The record test below expects the same 108 as its text length, so a change to the text must
  // update both.
  EXPECT_EQ(108u, RegistrationText().size());
}

// The record as the host platform lays it out: the pointer and the words
// after it move with the pointer width.
TEST_F(HostMessageTest, RegistrationRecordCarriesFixedFieldsAtPlatformOffsets) {
  SendToHost(&host_double::RecordingHostCallback, RegistrationText());
  ASSERT_EQ(1u, host_double::ReceivedMessages().size());
  const host_double::ReceivedMessage& received = host_double::ReceivedMessages()[0];
  const HostMessage& record = received.record;
  const size_t pointerSize = sizeof(void*);
  // Three words take bytes 0 to 11. A 4-byte pointer then fills 12 to 15, so the next word is at
  // 16; an 8-byte pointer is aligned to 16 and ends at 24.
  const size_t afterPointer = pointerSize == 4 ? 16 : 24;

  EXPECT_EQ(pointerSize == 4 ? 184u : 192u, sizeof(HostMessage));
  EXPECT_EQ(sizeof(HostMessage), WordAt(record, 0));
  EXPECT_EQ(1u, WordAt(record, 4));
  EXPECT_EQ(108u, WordAt(record, 8));
  EXPECT_EQ(720896u, WordAt(record, afterPointer));
  EXPECT_EQ(0u, WordAt(record, afterPointer + 4));
  EXPECT_EQ(256u, WordAt(record, afterPointer + 8));
  EXPECT_EQ(16777232u, WordAt(record, afterPointer + 12));
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  // The tail is 152 bytes for both pointer widths: 184 - 32 or 192 - 40.
  for (size_t i = afterPointer + 16; i < sizeof record; ++i) EXPECT_EQ(0, bytes[i]) << "byte " << i;
  if (pointerSize == 8) {
    EXPECT_EQ(0u, WordAt(record, 12)) << "padding before the text pointer";
  }
  EXPECT_EQ(12, received.replyLength);
  EXPECT_EQ(RegistrationText(), received.text);
}

// What the module hands the callback, seen from inside the call.
struct SeenInCall {
  bool textEndsWithNul = false;
  HostMessageReply reply{};
};
// The callback is a plain function without a context argument, so what it sees has to be left in a
// global.
SeenInCall seen;

int32_t InspectingCallback(HostMessage* message, HostMessageReply* reply, int32_t) {
  // This reads the byte just past the counted length, which the length itself does not include.
  seen.textEndsWithNul = message->text[message->textLength] == '\0';
  // The reply is copied before anything is written to it, so the copy holds what SendToHost had
  // filled in.
  seen.reply = *reply;
  return 0;
}

TEST_F(HostMessageTest, TextIsNulTerminatedAndReplyIsPrefilled) {
  EXPECT_EQ(0, SendToHost(&InspectingCallback, "<a />"));
  EXPECT_TRUE(seen.textEndsWithNul);
  EXPECT_EQ(12u, seen.reply.length);
  EXPECT_EQ(1u, seen.reply.one);
  EXPECT_EQ(0, seen.reply.status);
}

TEST_F(HostMessageTest, ResultFollowsReturnValueAndStatus) {
  struct Case {
    int32_t returnValue;
    int32_t status;
    int expected;
  };
  // Zero needs both a zero return value and a zero status. A positive return value fails like a
  // negative one, and the callback's own numbers are not passed on: {2, 3} also gives -1.
  for (const Case& c :
       std::vector<Case>{{0, 0, 0}, {0, 5, -1}, {1, 0, -1}, {-1, 0, -1}, {2, 3, -1}}) {
    host_double::NextCallbackAnswer() = {c.returnValue, c.status};
    EXPECT_EQ(c.expected, SendToHost(&host_double::RecordingHostCallback, "<a />"))
        << "return " << c.returnValue << " status " << c.status;
  }
}

TEST_F(HostMessageTest, NoCallbackAnswersMinusOneWithoutCalling) {
  EXPECT_EQ(-1, SendToHost(nullptr, "<a />"));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
}

}  // namespace
}  // namespace ambrel
