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

const char* const FreshStorePublished =
    "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\" /><Views ID=\"720896\" />"
    "<Layouts ID=\"720896\" /><SuspectTracking ID=\"720896\" IsSupported=\"1\" />"
    "<Associations ID=\"720896\" IsSupported=\"1\" /><Alerts ID=\"720896\" IsSupported=\"1\" />"
    "<Metadata ID=\"720896\" IsSupported=\"1\" /><WebViews ID=\"720896\" IsSupported=\"1\" />"
    "<ApplicationLayouts ID=\"720896\" IsSupported=\"1\" /></Kalmo>";

const char* const FreshStoreFile =
    "<?xml ?>\n"
    "<Kalmo Delta=\"0\">\n"
    "    <Groups ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Views ID=\"720896\" />\n"
    "    <Layouts ID=\"720896\" />\n"
    "    <SuspectTracking ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Associations ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Alerts ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Metadata ID=\"720896\" IsSupported=\"1\" />\n"
    "    <WebViews ID=\"720896\" IsSupported=\"1\" />\n"
    "    <ApplicationLayouts ID=\"720896\" IsSupported=\"1\" />\n"
    "</Kalmo>\n";

}  // namespace ambrel::test
