// The built module loaded as a host loads it (dlopen through the emulator's
// loading code), and the host emulator's command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "host_loader.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"

namespace ambrel {
namespace {

class LoadedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = test::LoadModuleUnderTest();
    ASSERT_NE(nullptr, module_);
  }
  test::ScopedWorkingDirectory directory_;
  std::unique_ptr<host::LoadedModule> module_;
};

TEST_F(LoadedModuleTest, OpenInFreshDirectoryRegistersAndPublishesSkeleton) {
  EXPECT_EQ(720896, host::CallLoad(*module_, &host::RecordingHostCallback));
  EXPECT_EQ(0, host::CallOpen(*module_));
  const auto& messages = host::ReceivedMessages();
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(108u, messages[0].record.textLength);
  EXPECT_EQ(sizeof(HostMessage), messages[0].record.length);
  EXPECT_EQ(720896u, messages[0].record.moduleId);
  EXPECT_EQ(test::FreshStorePublished, messages[1].text);
  EXPECT_EQ(374u, messages[1].text.size());
  EXPECT_EQ(test::FreshStoreFile, test::ReadFile("ambrel.xml"));
}

TEST_F(LoadedModuleTest, UnparsableDeltaAnswersMinusOneAndSendsNothing) {
  host::CallLoad(*module_, &host::RecordingHostCallback);
  host::CallOpen(*module_);
  const std::string stored = test::ReadFile("ambrel.xml");
  host::ReceivedMessages().clear();
  EXPECT_EQ(-1, host::CallIoctl(*module_, 2, "<Kalmo Delta=\"1\"><Groups"));
  EXPECT_EQ(-1, host::CallIoctl(*module_, 2, ""));
  EXPECT_TRUE(host::ReceivedMessages().empty());
  EXPECT_EQ(stored, test::ReadFile("ambrel.xml"));
}

int RunEmulator(const std::string& arguments) {
  const std::string command = std::string(AMBREL_HOST_PATH) + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostEmulatorTest, ExitStatusTellsTheOutcome) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("good.xml", "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>");
  test::WriteFile("bad.xml", "<Kalmo Delta=\"1\">");
  const std::string module = std::string(" --module ") + AMBREL_MODULE_PATH + " --dir work";
  struct Case {
    std::string arguments;
    int status;
  };
  for (const Case& c : {Case{module, 0}, Case{module + " good.xml", 0}, Case{module + " bad.xml", 1},
                        Case{module + " missing.xml", 2}, Case{"--module nowhere.so", 2},
                        Case{"--bogus", 2}, Case{"--dir", 2}}) {
    EXPECT_EQ(c.status, RunEmulator(c.arguments)) << c.arguments;
  }
  EXPECT_TRUE(test::FileExists("work/ambrel.xml"));
}

}  // namespace
}  // namespace ambrel
