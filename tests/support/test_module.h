// A module of a test's own, as a host leaves it after Load: the recording
// host callback registered, nothing received yet.
#pragma once

#include <cstdint>
#include <string>

#include "host_loader.h"
#include "module/module.h"
#include "store/file_system.h"

namespace ambrel::test {

class TestModule {
 public:
  explicit TestModule(FileSystem& fileSystem = PlatformFileSystem()) : module(fileSystem) {
    host::ReceivedMessages().clear();
    host::NextCallbackAnswer() = host::CallbackAnswer{};
    module.Load(&host::RecordingHostCallback);
  }
  ~TestModule() {
    host::ReceivedMessages().clear();
    host::NextCallbackAnswer() = host::CallbackAnswer{};
  }
  TestModule(const TestModule&) = delete;
  TestModule& operator=(const TestModule&) = delete;

  int Open() { return module.Open(); }
  int Merge(const std::string& delta) {
    return module.MergeDelta(delta.data(), static_cast<uint32_t>(delta.size()));
  }
  const xml::Document& store() const { return module.store(); }

  Module module;
};

}  // namespace ambrel::test
