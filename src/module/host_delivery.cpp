// Filling the host message records and calling the host.
#include "module/host_delivery.h"

#include <cstring>

#include "store/store_document.h"

namespace ambrel {

// Each send wraps the text in a zeroed message record, passes it to the host's callback with a
// reply record beside it, and folds the callback's two answers into 0 or -1.
static_assert(ModuleId == AMBREL_MODULE_ID,
              "the module's identity in its documents and in the host records differ");

int SendToHost(HostCallback callback, const std::string& text) {
  return SendToHost(callback, text.c_str(), text.size());
}

int SendToHost(HostCallback callback, const char* text, size_t length) {
  if (callback == nullptr) return -1;

  HostMessage message;
  // Fields not set below, and any padding, reach the host as zero instead of leftover stack bytes.
  std::memset(&message, 0, sizeof message);
  message.length = sizeof message;
  message.one = AMBREL_HOST_MESSAGE_ONE;
  message.textLength = static_cast<uint32_t>(length);
  message.text = text;
  message.moduleId = AMBREL_MODULE_ID;
  message.word256 = AMBREL_HOST_MESSAGE_WORD_256;
  message.word16777232 = AMBREL_HOST_MESSAGE_WORD_16777232;

  HostMessageReply reply;
  reply.length = sizeof reply;
  reply.one = AMBREL_HOST_MESSAGE_ONE;
  // Cleared before the call, so a callback that returns 0 without touching the reply counts as
  // success.
  reply.status = 0;

  const int32_t returned = callback(&message, &reply, AMBREL_HOST_MESSAGE_REPLY_SIZE);
  return (returned != 0 || reply.status != 0) ? -1 : 0;
}

}  // namespace ambrel
