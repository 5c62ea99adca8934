// The eight exported entry points. Each decodes its request, calls one
// function of the store or merge layer and encodes the reply. No exception
// crosses into the host: one caught here becomes -1 in the result field.
#include <cstring>

#include "ambrel/host_abi.h"
#include "host/host_message.h"
#include "merge/merge_delta.h"
#include "store/open_sequence.h"
#include "store/store_document.h"

namespace ambrel {
namespace {

// The store is empty until the first Open has loaded or created it; a delta
// merged into it then would publish an empty document over the store file.
bool StoreIsOpen() { return StoreDocument.FirstChild() != nullptr; }

int RunDelta(const IoctlRequest& request) {
  if (!StoreIsOpen()) return -1;
  if (request.data == nullptr && request.length != 0) return -1;
  return MergeDelta(request.data == nullptr ? "" : request.data, request.length);
}

}  // namespace
}  // namespace ambrel

using namespace ambrel;

extern "C" {

int32_t Load(const LoadRequest* request, LoadReply* reply) {
  // A second Load keeps the table as it is: repeated rows would merge every
  // section entry once per copy.
  try {
    if (SectionTable.empty()) SectionTable = SectionRows();
  } catch (...) {
  }
  RegisteredHostCallback = request->callback;
  reply->moduleId = ModuleId;
  std::memset(reply->zeroWords, 0, sizeof reply->zeroWords);
  std::memset(reply->zeroBytes, 0, sizeof reply->zeroBytes);
  reply->zeroWord60 = 0;
  return 0;
}

int32_t Open(const void*, OpenReply* reply) {
  int32_t result;
  try {
    result = OpenStore();
  } catch (...) {
    result = -1;
  }
  reply->status = 0;
  reply->result = result;
  return 0;
}

int32_t Close(const void*, CloseReply* reply) {
  reply->status = 0;
  return 0;
}

int32_t Read(const void*, ReadReply* reply) {
  reply->result = -1;
  return 0;
}

int32_t Write(const void*, WriteReply* reply) {
  reply->result = -1;
  reply->written = 0;
  return 0;
}

int32_t Seek(const void*, SeekReply* reply) {
  reply->result = -1;
  return 0;
}

int32_t IOCTL(const IoctlRequest* request, IoctlReply* reply) {
  int32_t result;
  try {
    switch (request->code) {
      case AMBREL_REQUEST_MERGE_DELTA:
        result = RunDelta(*request);
        break;
      case AMBREL_REQUEST_NOTHING:
        result = 0;
        break;
      default:
        result = -1;
        break;
    }
  } catch (...) {
    result = -1;
  }
  reply->result = result;
  reply->zero = 0;
  return 0;
}

int32_t Unload(const void*, UnloadReply* reply) {
  reply->status = 0;
  return 0;
}

}  // extern "C"
