// The eight exported entry points. Each decodes its request, calls the one
// Module of the loaded library and encodes the reply. No exception crosses
// into the host: one caught here becomes -1 in the result field.
#include <cstring>

#include "ambrel/host_abi.h"
#include "module/module.h"

namespace {

// The module's whole state, constructed when the library is loaded and
// destroyed when it leaves the process; no entry point destroys it.
ambrel::Module TheModule;

}  // namespace

using namespace ambrel;

extern "C" {

int32_t Load(const LoadRequest* request, LoadReply* reply) {
  try {
    TheModule.Load(request->callback);
  } catch (...) {
  }
  reply->moduleId = AMBREL_MODULE_ID;
  std::memset(reply->zeroWords, 0, sizeof reply->zeroWords);
  std::memset(reply->zeroBytes, 0, sizeof reply->zeroBytes);
  reply->zeroWord60 = 0;
  return 0;
}

int32_t Open(const void*, OpenReply* reply) {
  int32_t result;
  try {
    result = TheModule.Open();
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
        result = TheModule.MergeDelta(request->data, request->length);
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
