/*
 * Loads the module under test over a test disk and reports how it treats a store file or a delta.
 * The store file goes onto the disk before Open, and what came of it is then read from the answer,
 * the recording host's messages and the disk's files. The checks stop at the first mismatch and
 * return it as text, so an empty string means that everything matched and a test can print the
 * rest as it is.
 */
#include "module/support/damaged_store.h"

#include <map>
#include <utility>

#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "support/loaded_module.h"

namespace ambrel::test {

std::string ModuleWrittenStoreFile(const generator::StoreShape& shape) {
  static std::map<std::pair<uint32_t, uint64_t>, std::string> written;
  // The key is the entry count and the seed alone. A failed load leaves the text empty, so the
  // next call for that shape tries again instead of returning a stored failure.
  std::string& file = written[{shape.entries, shape.seed}];
  if (file.empty()) {
    PlatformTestDisk disk;
    disk.Put(kStore, generator::GenerateStoreText(shape));
    const std::unique_ptr<host_double::LoadedModule> module = LoadedWithRecordingHost();
    if (module == nullptr) return "";
    host_double::CallOpen(*module);
    file = disk.Files().at(kStore);
  }
  return file;
}

std::unique_ptr<host_double::LoadedModule> LoadedWithRecordingHost() {
  std::unique_ptr<host_double::LoadedModule> module = LoadModuleUnderTest();
  if (module != nullptr) host_double::CallLoad(*module, &host_double::RecordingHostCallback);
  return module;
}

std::string KeptAsideForAFreshStore(const Damage& damage) {
  PlatformTestDisk disk;
  disk.Put(kStore, damage.bytes);
  const std::unique_ptr<host_double::LoadedModule> module = LoadedWithRecordingHost();
  if (module == nullptr) return "the module does not load";
  const int opened = host_double::CallOpen(*module);
  if (opened != 0) return "Open answered " + std::to_string(opened);
  const auto& received = host_double::ReceivedMessages();
  if (received.size() != 2) return "sent " + std::to_string(received.size()) + " messages";
  if (received.back().text != FreshStorePublished) {
    return "published " + host_double::Printable(received.back().text);
  }
  const FileSet files = disk.Files();
  const FileSet expected = {{kStore, FreshStoreFile}, {kUnreadable, damage.bytes}};
  if (files != expected) {
    return "not the fresh store saved and the file kept aside byte for byte: found " +
           std::to_string(files.size()) + " files, store file " +
           host_double::Printable(files.count(kStore) ? files.at(kStore) : "");
  }
  return "";
}

std::string RefusedWithNothingChanged(host_double::LoadedModule& module, TestDisk& disk,
                                      const Damage& damage) {
  const FileSet before = disk.Files();
  // What Open or an earlier delta sent is dropped here, so a message found below can only come
  // from this delta.
  host_double::ReceivedMessages().clear();
  const int answer = host_double::CallIoctl(module, 2, damage.bytes);
  if (answer != -1) return "answered " + std::to_string(answer);
  if (!host_double::ReceivedMessages().empty()) return "sent a publication";
  if (disk.Files() != before) return "the store file changed";
  return "";
}

}  // namespace ambrel::test
