#include "support/loaded_module.h"

#include <gtest/gtest.h>

namespace ambrel::test {

std::unique_ptr<host::LoadedModule> LoadModuleUnderTest() {
  host::ResetRecorder();
  std::string error;
  std::unique_ptr<host::LoadedModule> module = host::LoadedModule::Open(AMBREL_MODULE_PATH, error);
  if (module == nullptr) ADD_FAILURE() << error;
  return module;
}

}  // namespace ambrel::test
