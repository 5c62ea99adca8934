#include "support/host_recorder.h"

#include "host_double.h"
#include "linked_entry_points.h"
#include "support/property.h"

namespace ambrel::fuzz {
namespace {

void RecordBroken(const std::string& fault) { PropertyBroken("a well-formed message record", fault); }

}  // namespace

std::vector<std::string> ReceivedTexts() {
  std::vector<std::string> texts;
  for (const host::ReceivedMessage& message : host::ReceivedMessages()) texts.push_back(message.text);
  return texts;
}

void ClearReceivedTexts() { host::ReceivedMessages().clear(); }

void LoadWithRecordingCallback() {
  host::Recorder().checkRecords = true;
  host::Recorder().onRecordFault = &RecordBroken;
  LoadReply reply;
  AMBREL_FUZZ_CHECK(host::CallLoad(host::LinkedEntryPoints(), &host::RecordingHostCallback,
                                   &reply) == AMBREL_MODULE_ID,
                    std::to_string(reply.moduleId));
}

int32_t OpenStoreThroughEntryPoint() {
  OpenReply reply;
  AMBREL_FUZZ_CHECK(host::CallOpen(host::LinkedEntryPoints(), &reply) == 0, "Open returns 0");
  AMBREL_FUZZ_CHECK(reply.status == 0, std::to_string(reply.status));
  return reply.result;
}

int32_t SendDelta(const std::string& bytes) {
  IoctlReply reply;
  AMBREL_FUZZ_CHECK(host::CallIoctl(host::LinkedEntryPoints(), AMBREL_REQUEST_MERGE_DELTA, bytes,
                                    &reply) == 0,
                    "IOCTL returns 0");
  AMBREL_FUZZ_CHECK(reply.zero == 0, std::to_string(reply.zero));
  return reply.result;
}

}  // namespace ambrel::fuzz
