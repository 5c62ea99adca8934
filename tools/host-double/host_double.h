// The host double: what a recording host does with the module, for the host
// emulator, the tests and the fuzz targets alike.
//  - The eight entry points, looked up with dlsym in a loaded module
//    (LoadedModule) or linked into the program (linked_entry_points.h).
//  - One call of each with request and reply records filled with
//    HostFillByte, as a host hands over records it never cleared.
//  - One recording host callback, which copies every message, answers as
//    told and, when asked, checks every record it receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"

namespace ambrel::host_double {

// The eight entry points of one module.
struct EntryPoints {
  LoadFunction load = nullptr;
  OpenFunction open = nullptr;
  CloseFunction close = nullptr;
  ReadFunction read = nullptr;
  WriteFunction write = nullptr;
  SeekFunction seek = nullptr;
  IoctlFunction ioctl = nullptr;
  UnloadFunction unload = nullptr;
};

// The names the module exports, in the order of EntryPoints.
inline constexpr const char* EntryPointNames[] = {"Load",  "Open", "Close", "Read",
                                                  "Write", "Seek", "IOCTL", "Unload"};

// A module loaded with dlopen; unloads it (dlclose) when destroyed.
class LoadedModule : public EntryPoints {
 public:
  // Loads the module at path. Returns null and sets error to a one-line
  // reason when it cannot be loaded or lacks an entry point.
  static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string& error);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

 private:
  explicit LoadedModule(void* handle) : handle_(handle) {}
  void* handle_;
};

// Every byte of the records a host hands over, before it sets its fields:
// what the module did not write keeps this value.
inline constexpr unsigned char HostFillByte = 0xA5;

// One message as the host received it: the record as the module filled it,
// a copy of its text, and the callback's third argument.
struct ReceivedMessage {
  HostMessage record;
  std::string text;
  int32_t replyLength;
};

// What the recording callback answers to every message.
struct CallbackAnswer {
  int32_t returnValue = 0;
  int32_t status = 0;
};

// How the recording callback behaves beyond its answer.
struct RecorderSettings {
  // When true, every record is checked (MessageRecordFault) on arrival.
  bool checkRecords = false;
  // Called with the fault of a record that fails the check; when null the
  // fault is kept in RecordFaults().
  void (*onRecordFault)(const std::string& fault) = nullptr;
  // When not 0, the message with this number (1 for the first message
  // received since ResetRecorder) is refused: the callback returns -1.
  size_t refuseMessage = 0;
};

// The state of the recording callback. The host callback has no context
// argument, so it is process-wide.
std::vector<ReceivedMessage>& ReceivedMessages();
CallbackAnswer& NextCallbackAnswer();
RecorderSettings& Recorder();
std::vector<std::string>& RecordFaults();
// Messages received since the last ResetRecorder (ReceivedMessages() may be
// cleared in between; this count goes on).
size_t MessagesCounted();
// Clears the messages, the faults, the count and the answer; keeps Recorder().
void ResetRecorder();

// The host callback that records into ReceivedMessages().
int32_t RecordingHostCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength);

// What is wrong with a message record as the callback receives it, or "" when
// nothing is: its size, the fixed words, the module id, the zero bytes to the
// end, a text of the given length followed by a NUL and holding none, the
// reply record as the module prepares it and the third argument 12.
std::string MessageRecordFault(const HostMessage& message, const HostMessageReply& reply,
                               int32_t replyLength);

// Calls of the entry points with filled records. Each returns the entry
// point's return value; the reply, when given, receives the record as the
// module left it.
int32_t CallLoad(const EntryPoints& module, HostCallback callback, LoadReply* reply = nullptr);
int32_t CallOpen(const EntryPoints& module, OpenReply* reply);
int32_t CallClose(const EntryPoints& module, CloseReply* reply = nullptr);
int32_t CallUnload(const EntryPoints& module, UnloadReply* reply = nullptr);
int32_t CallRead(const EntryPoints& module, ReadReply* reply);
int32_t CallWrite(const EntryPoints& module, WriteReply* reply);
int32_t CallSeek(const EntryPoints& module, SeekReply* reply);
// IOCTL with exactly these bytes as data, in a buffer of exactly their length
// (so that a read past the end is seen by the sanitizers).
int32_t CallIoctl(const EntryPoints& module, int32_t code, const std::string& bytes,
                  IoctlReply* reply);

// The reply's result of Open and of IOCTL; the bytes of Load's reply at 8.
int32_t CallOpen(const EntryPoints& module);
int32_t CallIoctl(const EntryPoints& module, int32_t code, const std::string& bytes);

// A file the emulator needs, found from the running executable's directory:
// besideName there (the build tree), or else installedPath relative to it
// (the installed emulator).
std::string FromOwnDirectory(const std::string& besideName, const std::string& installedPath);

// The module of the emulator's build tree, libambrel.so beside the running
// executable, or else the one installed with it.
std::string DefaultModulePath();

// Bytes shown in a message: printable ASCII as it is, a backslash doubled,
// LF, CR and tab as \n, \r and \t, every other byte as \xNN; cut after limit
// bytes with the total size noted.
std::string Printable(const std::string& bytes, size_t limit = 400);

// Where two texts that should be equal first differ: the byte offset, both
// sizes, and up to 200 bytes of each from 80 bytes before it, as Printable
// shows them.
std::string FirstByteDifference(const std::string& expected, const std::string& got);

}  // namespace ambrel::host_double
