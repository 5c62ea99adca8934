// Loading the module as a host does: dlopen by path, look up the eight entry
// points through the public header's typedefs, and receive every message the
// module sends through a host callback that records it. Used by the host
// emulator and by the integration tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"

namespace ambrel::host {

// One message as the host received it: the record as the module filled it,
// a copy of its text, and the callback's third argument.
struct ReceivedMessage {
  HostMessage record;
  std::string text;
  int32_t replyLength;
};

// What the recording callback answers; tests change it to refuse deliveries.
struct CallbackAnswer {
  int32_t returnValue = 0;
  int32_t status = 0;
};

// The messages received so far, in order, and the answer to give. The host
// callback has no context argument, so this is process-wide.
std::vector<ReceivedMessage>& ReceivedMessages();
CallbackAnswer& NextCallbackAnswer();

// The host callback that records into ReceivedMessages().
int32_t RecordingHostCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength);

// A loaded module; unloads it (dlclose) when destroyed.
class LoadedModule {
 public:
  // Loads the module at path. Returns null and sets error to a one-line
  // reason when it cannot be loaded or lacks an entry point.
  static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string& error);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  LoadFunction load = nullptr;
  OpenFunction open = nullptr;
  CloseFunction close = nullptr;
  ReadFunction read = nullptr;
  WriteFunction write = nullptr;
  SeekFunction seek = nullptr;
  IoctlFunction ioctl = nullptr;
  UnloadFunction unload = nullptr;

 private:
  explicit LoadedModule(void* handle) : handle_(handle) {}
  void* handle_;
};

// The request and reply records a host hands over, filled with a marker byte
// so that a test can see which bytes the module wrote.
inline constexpr unsigned char HostFillByte = 0xA5;

// Calls the entry points with host-style records.
int32_t CallLoad(const LoadedModule& module, HostCallback callback, LoadReply* reply = nullptr);
int32_t CallOpen(const LoadedModule& module);
int32_t CallIoctl(const LoadedModule& module, int32_t code, const std::string& text);

// The module of the emulator's own build tree, libambrel.so beside the
// running executable, or else the module installed with it
// (../lib/<triplet>/ambrel/libambrel.so from its directory).
std::string DefaultModulePath();

}  // namespace ambrel::host
