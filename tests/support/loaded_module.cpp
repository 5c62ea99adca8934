/*
 * Resets the recorder, then opens the module; ADD_FAILURE does not end the test, so a caller must
 * check for null.
 */
#include "support/loaded_module.h"

#include <gtest/gtest.h>

namespace ambrel::test {

std::unique_ptr<host_double::LoadedModule> LoadModuleUnderTest() {
  host_double::ResetRecorder();
  std::string error;
  std::unique_ptr<host_double::LoadedModule> module =
      host_double::LoadedModule::Open(AMBREL_MODULE_PATH, error);
  if (module == nullptr) ADD_FAILURE() << error;
  return module;
}

}  // namespace ambrel::test
