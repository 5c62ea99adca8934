// dlopen-based module loading and the recording host callback.
#include "host_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace ambrel::host {

// Hands out the list itself, so callers can clear it or move texts out of it.
std::vector<ReceivedMessage>& ReceivedMessages() {
  static std::vector<ReceivedMessage> messages;
  return messages;
}

CallbackAnswer& NextCallbackAnswer() {
  static CallbackAnswer answer;
  return answer;
}

// Takes the text by its length, not up to a terminator, so zero bytes inside it are kept. The
// message is recorded before the answer is given, so a refused one is in the list too. Of the
// reply only the status is written.
int32_t RecordingHostCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength) {
  ReceivedMessage received;
  received.record = *message;
  received.text.assign(message->text, message->textLength);
  received.replyLength = replyLength;
  ReceivedMessages().push_back(std::move(received));
  reply->status = NextCallbackAnswer().status;
  return NextCallbackAnswer().returnValue;
}

namespace {

// The type of the member passed in decides the cast; dlsym checks only that the name exists, not
// its signature. On failure the member stays as it was.
template <typename Function>
bool LookUp(void* handle, const char* name, Function& function, std::string& error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    error = std::string("module lacks the entry point ") + name;
    return false;
  }
  function = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load module: " + std::string(reason != nullptr ? reason : path);
    return nullptr;
  }
  // The object owns the handle from here on, so returning null after a failed lookup also closes
  // the library. The chain stops at the first missing name, which is the one in error.
  std::unique_ptr<LoadedModule> module(new LoadedModule(handle));
  if (!LookUp(handle, "Load", module->load, error) || !LookUp(handle, "Open", module->open, error) ||
      !LookUp(handle, "Close", module->close, error) || !LookUp(handle, "Read", module->read, error) ||
      !LookUp(handle, "Write", module->write, error) || !LookUp(handle, "Seek", module->seek, error) ||
      !LookUp(handle, "IOCTL", module->ioctl, error) ||
      !LookUp(handle, "Unload", module->unload, error)) {
    return nullptr;
  }
  return module;
}

LoadedModule::~LoadedModule() { dlclose(handle_); }

int32_t CallLoad(const LoadedModule& module, HostCallback callback, LoadReply* reply) {
  LoadRequest request;
  std::memset(&request, HostFillByte, sizeof request);
  request.callback = callback;
  LoadReply local;
  if (reply == nullptr) reply = &local;
  // A reply the module leaves untouched reads as 0xA5 bytes, so it cannot pass for a 0 result.
  std::memset(reply, HostFillByte, sizeof *reply);
  module.load(&request, reply);
  return static_cast<int32_t>(reply->moduleId);
}

int32_t CallOpen(const LoadedModule& module) {
  unsigned char request[64];
  std::memset(request, HostFillByte, sizeof request);
  OpenReply reply;
  std::memset(&reply, HostFillByte, sizeof reply);
  module.open(request, &reply);
  return reply.result;
}

int32_t CallIoctl(const LoadedModule& module, int32_t code, const std::string& text) {
  IoctlRequest request;
  std::memset(&request, HostFillByte, sizeof request);
  request.code = code;
  request.length = static_cast<uint32_t>(text.size());
  // Points into the caller's string, which has to stay unchanged during the call.
  request.data = text.data();
  IoctlReply reply;
  std::memset(&reply, HostFillByte, sizeof reply);
  module.ioctl(&request, &reply);
  return reply.result;
}

std::string DefaultModulePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the path is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "libambrel.so";
  std::string path(buffer, static_cast<size_t>(length));
  // Keeps the slash: "/usr/bin/ambrel-host" gives "/usr/bin/", to which either name can be
  // appended.
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  const std::string beside = directory + "libambrel.so";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return directory + AMBREL_MODULE_FROM_BINDIR;
}

}  // namespace ambrel::host
