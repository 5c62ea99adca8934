// Store files damaged on purpose, and what the module must do with one at
// Open: keep it aside byte for byte and go on with a fresh store.
#pragma once

#include <memory>
#include <string>

#include "host_double.h"
#include "store/support/test_disk.h"
#include "store_generator.h"

namespace ambrel::test {

// One damaged copy of a text and what was done to it.
struct Damage {
  const char* name;
  std::string bytes;
};

// The store file the module under test writes at its first Open of a
// generated store of that shape (made once per shape and process).
std::string ModuleWrittenStoreFile(const generator::StoreShape& shape);

// The module under test, loaded with the recording host; null when it could
// not be loaded.
std::unique_ptr<host_double::LoadedModule> LoadedWithRecordingHost();

// Opens the module under test over a store file of damage's bytes. Empty
// when Open answered 0, published and saved the fresh store and kept the
// file aside byte for byte as the only other file; else what it did instead.
std::string KeptAsideForAFreshStore(const Damage& damage);

// Sends damage's bytes as a delta to an opened module over disk. Empty when
// it answered -1, sent nothing and left the files of disk as they were;
// else what it did instead.
std::string RefusedWithNothingChanged(host_double::LoadedModule& module, TestDisk& disk,
                                      const Damage& damage);

}  // namespace ambrel::test
