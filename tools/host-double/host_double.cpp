/*
 * Calls a module's eight entry points as a host would and records what the module sends back.
 * LoadedModule::Open turns a library path into a table of function pointers; the Call functions
 * take such a table, fill request and reply with HostFillByte, set the fields that matter and make
 * one call. A module given RecordingHostCallback through CallLoad reports into process-wide state,
 * which callers read afterwards and clear with ResetRecorder. That state has no lock, so one
 * thread at a time may use it. The last functions find files near the executable and turn raw
 * bytes into readable text.
 */
#include "host_double.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ambrel::host_double {

namespace {

// Kept apart from the message list, so that clearing the list does not disturb the numbering that
// refuseMessage relies on.
size_t& Counted() {
  static size_t counted = 0;
  return counted;
}

// Overwrites the whole object, padding included, so Record must be a plain type. It has to run
// before any field is set, or it would wipe that field.
template <typename Record>
void Fill(Record& record) {
  std::memset(&record, HostFillByte, sizeof record);
}

// A reply that the caller may not want: the local one is used then.
template <typename Reply, typename Call>
int32_t WithReply(Reply* reply, Call call) {
  // Lives until the call has returned, so the module has a full record to write to even when its
  // contents are then dropped.
  Reply local;
  if (reply == nullptr) reply = &local;
  Fill(*reply);
  return call(reply);
}

// Both numbers print as unsigned: a reply length of -1 shows up as 4294967295.
std::string WordFault(const char* field, uint32_t expected, uint32_t actual) {
  return std::string(field) + " is " + std::to_string(actual) + ", not " + std::to_string(expected);
}

}  // namespace

std::vector<ReceivedMessage>& ReceivedMessages() {
  static std::vector<ReceivedMessage> messages;
  return messages;
}

CallbackAnswer& NextCallbackAnswer() {
  static CallbackAnswer answer;
  return answer;
}

RecorderSettings& Recorder() {
  static RecorderSettings settings;
  return settings;
}

std::vector<std::string>& RecordFaults() {
  static std::vector<std::string> faults;
  return faults;
}

size_t MessagesCounted() { return Counted(); }

// Recorder().refuseMessage stays set while the count restarts at 0, so the same message number is
// refused again in the next run.
void ResetRecorder() {
  ReceivedMessages().clear();
  RecordFaults().clear();
  NextCallbackAnswer() = {};
  Counted() = 0;
}

// Reports the first fault only. It must run before the callback writes its status, since the reply
// is compared with its prepared state.
std::string MessageRecordFault(const HostMessage& message, const HostMessageReply& reply,
                               int32_t replyLength) {
  if (replyLength != AMBREL_HOST_MESSAGE_REPLY_SIZE) {
    return WordFault("the callback's third argument", AMBREL_HOST_MESSAGE_REPLY_SIZE,
                     static_cast<uint32_t>(replyLength));
  }
  if (message.length != sizeof(HostMessage)) {
    return WordFault("the message record's size at 0", sizeof(HostMessage), message.length);
  }
  if (message.one != 1) return WordFault("the message word at 4", 1, message.one);
  if (message.moduleId != AMBREL_MODULE_ID) {
    return WordFault("the message's module id", AMBREL_MODULE_ID, message.moduleId);
  }
  if (message.zero != 0) return WordFault("the message's zero word", 0, message.zero);
  if (message.word256 != AMBREL_HOST_MESSAGE_WORD_256) {
    return WordFault("the message's fixed word 256", AMBREL_HOST_MESSAGE_WORD_256, message.word256);
  }
  if (message.word16777232 != AMBREL_HOST_MESSAGE_WORD_16777232) {
    return WordFault("the message's fixed word 16777232", AMBREL_HOST_MESSAGE_WORD_16777232,
                     message.word16777232);
  }
  for (size_t i = 0; i < sizeof message.reserved; ++i) {
    if (message.reserved[i] != 0) {
      return "the message's byte " + std::to_string(offsetof(HostMessage, reserved) + i) + " is " +
             std::to_string(message.reserved[i]) + ", not 0";
    }
  }
  if (reply.length != AMBREL_HOST_MESSAGE_REPLY_SIZE || reply.one != 1 || reply.status != 0) {
    return "the reply record is not 12, 1, 0 as the module prepares it";
  }
  if (message.text == nullptr) return "the message's text pointer is null";
  // Reads the byte just after the text, so the buffer has to hold at least textLength + 1 bytes.
  if (message.text[message.textLength] != '\0') {
    return "the message's text is not followed by a NUL byte";
  }
  // The NUL found above bounds strlen, so a different length means an embedded NUL: for the five
  // bytes ab, NUL, cd it returns 2 and the fault says "at 2 of 5".
  const size_t length = std::strlen(message.text);
  if (length != message.textLength) {
    return "the message's text holds a NUL byte at " + std::to_string(length) + " of " +
           std::to_string(message.textLength) + ": " +
           Printable(std::string(message.text, message.textLength));
  }
  return "";
}

int32_t RecordingHostCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength) {
  // Counted before any check, so faulty and null records use up a number too.
  const size_t number = ++Counted();
  if (Recorder().checkRecords) {
    const std::string fault = message == nullptr || reply == nullptr
                                  ? std::string("a null record")
                                  : MessageRecordFault(*message, *reply, replyLength);
    if (!fault.empty()) {
      // A handler that returns does not replace the list: the fault is appended as well, with the
      // message number in front.
      if (Recorder().onRecordFault != nullptr) Recorder().onRecordFault(fault);
      RecordFaults().push_back("message " + std::to_string(number) + ": " + fault);
    }
    // Only null records end here; a record with another fault is still recorded and answered
    // below.
    if (message == nullptr || reply == nullptr) return -1;
  }
  ReceivedMessage received;
  // The copied record keeps the module's own text pointer, so use the copied text once the
  // callback has returned.
  received.record = *message;
  received.text.assign(message->text, message->textLength);
  received.replyLength = replyLength;
  ReceivedMessages().push_back(std::move(received));
  reply->status = NextCallbackAnswer().status;
  // Numbers start at 1, so the default 0 refuses nothing. A refused message is already recorded
  // and its status already set.
  if (number == Recorder().refuseMessage) return -1;
  return NextCallbackAnswer().returnValue;
}

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  // dlopen looks a name without a slash up in the library path, not here.
  const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
  // names as common as Open and Read from resolving symbols of libraries loaded later.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load module: " + std::string(reason != nullptr ? reason : path);
    return nullptr;
  }
  // Takes over the handle before the lookups, so that returning null for a missing entry point
  // also closes the library.
  std::unique_ptr<LoadedModule> module(new LoadedModule(handle));
  // Position i belongs to EntryPointNames[i]. The casts below rely on that order, and the compiler
  // would not notice a swap.
  void* symbols[8] = {};
  for (size_t i = 0; i < 8; ++i) {
    symbols[i] = dlsym(handle, EntryPointNames[i]);
    if (symbols[i] == nullptr) {
      error = path + ": module lacks the entry point " + EntryPointNames[i];
      return nullptr;
    }
  }
  module->load = reinterpret_cast<LoadFunction>(symbols[0]);
  module->open = reinterpret_cast<OpenFunction>(symbols[1]);
  module->close = reinterpret_cast<CloseFunction>(symbols[2]);
  module->read = reinterpret_cast<ReadFunction>(symbols[3]);
  module->write = reinterpret_cast<WriteFunction>(symbols[4]);
  module->seek = reinterpret_cast<SeekFunction>(symbols[5]);
  module->ioctl = reinterpret_cast<IoctlFunction>(symbols[6]);
  module->unload = reinterpret_cast<UnloadFunction>(symbols[7]);
  return module;
}

// Function pointers copied out of this object must not be called afterwards.
LoadedModule::~LoadedModule() { dlclose(handle_); }

// Takes its result from the reply's module id; where the module wrote none, the fill bytes come
// back.
int32_t CallLoad(const EntryPoints& module, HostCallback callback, LoadReply* reply) {
  LoadRequest request;
  Fill(request);
  request.callback = callback;
  LoadReply local;
  if (reply == nullptr) reply = &local;
  Fill(*reply);
  module.load(&request, reply);
  return static_cast<int32_t>(reply->moduleId);
}

int32_t CallOpen(const EntryPoints& module, OpenReply* reply) {
  unsigned char request[64];
  std::memset(request, HostFillByte, sizeof request);
  return WithReply(reply, [&](OpenReply* r) { return module.open(request, r); });
}

int32_t CallOpen(const EntryPoints& module) {
  OpenReply reply;
  CallOpen(module, &reply);
  return reply.result;
}

// The requests the module does not read: filled, as a host's would be.
#define AMBREL_CALL_WITHOUT_REQUEST(Name, field, Reply)                          \
  int32_t Name(const EntryPoints& module, Reply* reply) {                        \
    unsigned char request[64];                                                   \
    std::memset(request, HostFillByte, sizeof request);                          \
    return WithReply(reply, [&](Reply* r) { return module.field(request, r); }); \
  }
AMBREL_CALL_WITHOUT_REQUEST(CallClose, close, CloseReply)
AMBREL_CALL_WITHOUT_REQUEST(CallUnload, unload, UnloadReply)
AMBREL_CALL_WITHOUT_REQUEST(CallRead, read, ReadReply)
AMBREL_CALL_WITHOUT_REQUEST(CallWrite, write, WriteReply)
AMBREL_CALL_WITHOUT_REQUEST(CallSeek, seek, SeekReply)
#undef AMBREL_CALL_WITHOUT_REQUEST

int32_t CallIoctl(const EntryPoints& module, int32_t code, const std::string& bytes,
                  IoctlReply* reply) {
  // For empty bytes this is still a non-null pointer, to an array of length 0.
  std::unique_ptr<char[]> data(new char[bytes.size()]);
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  IoctlRequest request;
  Fill(request);
  request.code = code;
  request.length = static_cast<uint32_t>(bytes.size());
  request.data = data.get();
  return WithReply(reply, [&](IoctlReply* r) { return module.ioctl(&request, r); });
}

int32_t CallIoctl(const EntryPoints& module, int32_t code, const std::string& bytes) {
  IoctlReply reply;
  CallIoctl(module, code, bytes, &reply);
  return reply.result;
}

// Falls back to the bare besideName, relative to the current directory, when the executable's path
// cannot be read. The installed path is returned without a test that it exists.
std::string FromOwnDirectory(const std::string& besideName, const std::string& installedPath) {
  char buffer[PATH_MAX];
  // readlink adds no NUL, hence the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return besideName;
  std::string path(buffer, static_cast<size_t>(length));
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  const std::string beside = directory + besideName;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  // Written without the ".." steps: this program's path is resolved already.
  return std::filesystem::path(directory + installedPath).lexically_normal().string();
}

std::string DefaultModulePath() {
  return FromOwnDirectory("libambrel.so", AMBREL_MODULE_FROM_BINDIR);
}

// The limit counts input bytes, so the result can be up to four times as long, plus the size note.
// UTF-8 is escaped byte by byte: é becomes \xC3\xA9.
std::string Printable(const std::string& bytes, size_t limit) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// When one text is a prefix of the other, the offset is the shorter size.
std::string FirstByteDifference(const std::string& expected, const std::string& got) {
  size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  // Guards the unsigned subtraction: offset 100 starts the excerpt at 20, offset 30 at 0.
  const size_t from = at < 80 ? 0 : at - 80;
  return "first difference at byte " + std::to_string(at) + " (sizes " +
         std::to_string(expected.size()) + " and " + std::to_string(got.size()) + ")\n  expected " +
         Printable(expected.substr(std::min(from, expected.size()), 200)) + "\n  got      " +
         Printable(got.substr(std::min(from, got.size()), 200));
}

}  // namespace ambrel::host_double
