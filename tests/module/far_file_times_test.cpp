// File times past 2038 (a clock set wrong, a copy from a machine in the
// future, a `touch -d 2100-01-01`) are no failure of any call: the built
// module opens such a store file, and every delta after a touch to 2100
// answers 0 and leaves the store file holding what was published, on the
// 32-bit build as on the 64-bit one.
#include <gtest/gtest.h>

#include <string>

#include "host_double.h"
#include "store/file_names.h"
#include "store_generator.h"
#include "support/file_times.h"
#include "support/loaded_module.h"
#include "support/test_module.h"
#include "support/working_directory.h"

namespace ambrel::test {
namespace {

void TouchTo2100(const std::string& path) { ASSERT_TRUE(SetFileTimes(path, Year2100)) << path; }

std::string OneEntryDelta(int number) {
  return R"(<Kalmo Delta="1"><Alerts ID="720896"><Alert ID="far-)" + std::to_string(number) +
         R"(" Level="2" /></Alerts></Kalmo>)";
}

TEST(FarFileTimesTest, AStoreFileTouchedTo2100OpensAndTakesEveryDelta) {
  ScopedWorkingDirectory directory;
  const std::string store = generator::GenerateStoreText({3000, 7});
  WriteFile(StoreFileName, store);
  TouchTo2100(StoreFileName);
  auto module = LoadModuleUnderTest();
  ASSERT_NE(nullptr, module);
  host_double::CallLoad(*module, &host_double::RecordingHostCallback);
  ASSERT_EQ(0, host_double::CallOpen(*module));
  // The store the file holds, not a fresh one in its place.
  const std::string firstEntry = store.substr(store.find("<Entry "), 60);
  ASSERT_NE(std::string::npos, host_double::ReceivedMessages().back().text.find(firstEntry));
  EXPECT_FALSE(FileExists(StoreFileName + std::string(".unreadable")));

  for (int delta = 1; delta <= 3; ++delta) {
    SCOPED_TRACE("delta " + std::to_string(delta));
    TouchTo2100(StoreFileName);
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, host_double::CallIoctl(*module, 2, OneEntryDelta(delta)));
    ASSERT_EQ(1u, host_double::ReceivedMessages().size());
  }
  const std::string published = host_double::ReceivedMessages().back().text;
  const std::string file = ReadFile(StoreFileName);
  // A module of this build's own, opening the same directory, publishes
  // what the host was sent last and writes the file as it stands.
  TestModule fresh;
  ASSERT_EQ(0, fresh.Open());
  EXPECT_EQ(published, host_double::ReceivedMessages().back().text);
  EXPECT_EQ(file, ReadFile(StoreFileName));
}

}  // namespace
}  // namespace ambrel::test
