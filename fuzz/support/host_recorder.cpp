// Recording host callback and entry point calls for the fuzz targets.
#include "support/host_recorder.h"

#include <cstring>
#include <memory>

#include "support/property.h"

namespace ambrel::fuzz {
namespace {


std::vector<std::string>& Texts() {
  static std::vector<std::string> texts;
  return texts;
}

}  // namespace

const std::vector<std::string>& ReceivedTexts() { return Texts(); }
void ClearReceivedTexts() { Texts().clear(); }

int32_t RecordingCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength) {
  AMBREL_FUZZ_CHECK(message != nullptr && reply != nullptr, "null record");
  AMBREL_FUZZ_CHECK(replyLength == AMBREL_HOST_MESSAGE_REPLY_SIZE, std::to_string(replyLength));
  AMBREL_FUZZ_CHECK(message->length == sizeof(HostMessage), std::to_string(message->length));
  AMBREL_FUZZ_CHECK(message->one == 1 && message->moduleId == AMBREL_MODULE_ID &&
                        message->zero == 0 && message->word256 == AMBREL_HOST_MESSAGE_WORD_256 &&
                        message->word16777232 == AMBREL_HOST_MESSAGE_WORD_16777232,
                    "fixed words of the message record");
  static const uint8_t zeros[sizeof message->reserved] = {};
  AMBREL_FUZZ_CHECK(std::memcmp(message->reserved, zeros, sizeof zeros) == 0, "reserved bytes");
  AMBREL_FUZZ_CHECK(reply->length == 12 && reply->one == 1 && reply->status == 0,
                    "reply record as prepared");
  AMBREL_FUZZ_CHECK(message->text != nullptr && message->text[message->textLength] == '\0',
                    "text followed by a NUL byte");
  Texts().emplace_back(message->text, message->textLength);
  AMBREL_FUZZ_CHECK(std::strlen(message->text) == message->textLength,
                    "text without NUL bytes: " + Printable(Texts().back()));
  return 0;
}

ambrel::Module& FuzzModule() {
  static ambrel::Module module;
  return module;
}

void LoadWithRecordingCallback() { FuzzModule().Load(RecordingCallback); }

int32_t OpenStoreThroughEntryPoint() { return FuzzModule().Open(); }

int32_t SendDelta(const std::string& bytes) {
  // Exactly the delta's bytes, without a terminating NUL.
  std::unique_ptr<char[]> data(new char[bytes.size()]);
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  return FuzzModule().MergeDelta(data.get(), static_cast<uint32_t>(bytes.size()));
}

std::string PublicationOfAFreshOpen() {
  ClearReceivedTexts();
  ambrel::Module fresh;
  fresh.Load(RecordingCallback);
  AMBREL_FUZZ_CHECK(fresh.Open() == 0, "a fresh Open answers 0");
  AMBREL_FUZZ_CHECK(ReceivedTexts().size() == 2,
                    std::to_string(ReceivedTexts().size()) + " messages at a fresh Open");
  std::string publication = ReceivedTexts()[1];
  ClearReceivedTexts();
  return publication;
}

const ambrel::xml::Document& StoreInMemory() { return FuzzModule().store(); }

}  // namespace ambrel::fuzz
