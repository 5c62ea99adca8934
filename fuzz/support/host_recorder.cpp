// The fuzz targets' host: the shared recording callback and the module.
#include "support/host_recorder.h"

#include <cstring>
#include <memory>

#include "host_double.h"
#include "support/property.h"

namespace ambrel::fuzz {
namespace {

// Doesn't return, because PropertyBroken aborts, so the run stops at the first faulty record.
void RecordBroken(const std::string& fault) {
  PropertyBroken("a well-formed message record", fault);
}

}  // namespace

std::vector<std::string> ReceivedTexts() {
  std::vector<std::string> texts;
  for (const host_double::ReceivedMessage& message : host_double::ReceivedMessages())
    texts.push_back(message.text);
  return texts;
}

void ClearReceivedTexts() { host_double::ReceivedMessages().clear(); }

ambrel::Module& FuzzModule() {
  // Constructed at the first call and kept until the process ends, so the store carries over from
  // one input to the next unless a target resets it.
  static ambrel::Module module;
  return module;
}

void LoadWithRecordingCallback() {
  // Both settings come before Load, so that a record delivered during Load itself would already be
  // checked.
  host_double::Recorder().checkRecords = true;
  host_double::Recorder().onRecordFault = &RecordBroken;
  FuzzModule().Load(&host_double::RecordingHostCallback);
}

int32_t OpenStoreThroughEntryPoint() { return FuzzModule().Open(); }

int32_t SendDelta(const std::string& bytes) {
  // Exactly the delta's bytes, without a terminating NUL.
  std::unique_ptr<char[]> data(new char[bytes.size()]);
  // For an empty delta the copy is skipped, and the module gets a non-null pointer with length 0.
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  return FuzzModule().MergeDelta(data.get(), static_cast<uint32_t>(bytes.size()));
}

std::string PublicationOfAFreshOpen() {
  // Emptied first, so that the count below covers this module's messages alone.
  ClearReceivedTexts();
  // A separate instance rather than FuzzModule(), so the result reflects what is on disk and not
  // what the long-lived module holds in memory.
  ambrel::Module fresh;
  fresh.Load(&host_double::RecordingHostCallback);
  AMBREL_FUZZ_CHECK(fresh.Open() == 0, "a fresh Open answers 0");
  // Exactly two messages are required; the second is the publication, and this check keeps index 1
  // below in range.
  AMBREL_FUZZ_CHECK(ReceivedTexts().size() == 2,
                    std::to_string(ReceivedTexts().size()) + " messages at a fresh Open");
  std::string publication = ReceivedTexts()[1];
  ClearReceivedTexts();
  return publication;
}

const ambrel::xml::Document& StoreInMemory() { return FuzzModule().store(); }

}  // namespace ambrel::fuzz
