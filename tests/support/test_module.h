// A module of a test's own, as a host leaves it after Load: the recording
// host callback registered, nothing received yet.
#pragma once

#include <cstdint>
#include <string>

#include "host_double.h"
#include "module/module.h"
#include "store/file_system.h"

namespace ambrel::test {

class TestModule {
 public:
  // On a platform file system of the module's own, as the host's module.
  TestModule() { Start(); }
  explicit TestModule(FileSystem& fileSystem) : module(fileSystem) { Start(); }
  ~TestModule() {
    host_double::ReceivedMessages().clear();
    host_double::NextCallbackAnswer() = host_double::CallbackAnswer{};
  }
  TestModule(const TestModule&) = delete;
  TestModule& operator=(const TestModule&) = delete;

  int Open() { return module.Open(); }
  int Merge(const std::string& delta) {
    return module.MergeDelta(delta.data(), static_cast<uint32_t>(delta.size()));
  }
  const xml::Document& store() const { return module.store(); }

  Module module;

 private:
  void Start() {
    host_double::ReceivedMessages().clear();
    host_double::NextCallbackAnswer() = host_double::CallbackAnswer{};
    module.Load(&host_double::RecordingHostCallback);
  }
};

}  // namespace ambrel::test
