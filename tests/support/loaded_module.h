// The built module loaded as a host loads it, for the integration tests, and
// the store the module publishes and saves when nothing loads.
#pragma once

#include <memory>
#include <string>

#include "host_double.h"
#include "module_texts.h"

namespace ambrel::test {

// Resets the recording callback (host_double::ResetRecorder), then loads
// the module under test with dlopen. Returns null, with a test failure
// recorded, when it cannot be loaded.
std::unique_ptr<host_double::LoadedModule> LoadModuleUnderTest();

// The fresh store, as the host receives it (374 bytes) and as the store file
// holds it.
using host_double::FreshStoreFile;
using host_double::FreshStorePublished;

}  // namespace ambrel::test
