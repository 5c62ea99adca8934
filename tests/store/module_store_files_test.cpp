// The store file protocol through the module's entry points: the built
// module, loaded as a host loads it, opened in a working directory prepared
// with the files an interrupted save, a damaged disk or an old tool may
// leave. What the host receives and what is on disk afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_double.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "support/loaded_module.h"

namespace ambrel {
namespace {

using test::FileSet;
using test::kBackup;
using test::kDamagedText;
using test::kOtherDamagedText;
using test::kPending;
using test::kStore;
using test::kUnreadable;

// A repaired store holding one group, as the host receives it and as the
// store file holds it.
const std::string kLobbyPublished =
    "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\"><Group Name=\"Lobby\" />"
    "</Groups><Views ID=\"720896\" /><Layouts ID=\"720896\" />"
    "<SuspectTracking ID=\"720896\" IsSupported=\"1\" /><Associations ID=\"720896\" "
    "IsSupported=\"1\" /><Alerts ID=\"720896\" IsSupported=\"1\" /><Metadata ID=\"720896\" "
    "IsSupported=\"1\" /><WebViews ID=\"720896\" IsSupported=\"1\" /><ApplicationLayouts "
    "ID=\"720896\" IsSupported=\"1\" /></Kalmo>";
const std::string kLobbyFile =
    "<?xml ?>\n"
    "<Kalmo Delta=\"0\">\n"
    "    <Groups ID=\"720896\" IsSupported=\"1\">\n"
    "        <Group Name=\"Lobby\" />\n"
    "    </Groups>\n"
    "    <Views ID=\"720896\" />\n"
    "    <Layouts ID=\"720896\" />\n"
    "    <SuspectTracking ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Associations ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Alerts ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Metadata ID=\"720896\" IsSupported=\"1\" />\n"
    "    <WebViews ID=\"720896\" IsSupported=\"1\" />\n"
    "    <ApplicationLayouts ID=\"720896\" IsSupported=\"1\" />\n"
    "</Kalmo>\n";

// The fresh store published when nothing loads.
const std::string kFreshPublished = test::FreshStorePublished;
const std::string kFreshFile = test::FreshStoreFile;

// kLobbyFile as another tool might have written it: a byte order mark and
// CR LF line ends.
std::string WithBomAndCrLf(const std::string& text) {
  std::string converted = "\xEF\xBB\xBF";
  for (char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return converted;
}

TEST(ModuleStoreFilesTest, OpenOverPreparedFilesPublishesTheRightStoreAndKeepsDamagedFiles) {
  struct Case {
    const char* name;
    FileSet before;
    std::string published;
    FileSet after;
  };
  const std::vector<Case> cases = {
      {"only a backup", {{kBackup, kLobbyFile}}, kLobbyPublished, {{kStore, kLobbyFile}}},
      {"empty store file and a loadable backup",
       {{kStore, ""}, {kBackup, kLobbyFile}},
       kLobbyPublished,
       {{kStore, kLobbyFile}}},
      {"a save stopped before its last rename",
       {{kBackup, kLobbyFile}, {kPending, kFreshFile}},
       kLobbyPublished,
       {{kStore, kLobbyFile}}},
      {"store file and a leftover pending file",
       {{kStore, kLobbyFile}, {kPending, "<?xml ?>\n<Kal"}},
       kLobbyPublished,
       {{kStore, kLobbyFile}}},
      {"damaged store file alone",
       {{kStore, kDamagedText}},
       kFreshPublished,
       {{kStore, kFreshFile}, {kUnreadable, kDamagedText}}},
      {"damaged store file and a loadable backup",
       {{kStore, kDamagedText}, {kBackup, kLobbyFile}},
       kLobbyPublished,
       {{kStore, kLobbyFile}, {kUnreadable, kDamagedText}}},
      {"damaged store file and damaged backup",
       {{kStore, kDamagedText}, {kBackup, kOtherDamagedText}},
       kFreshPublished,
       {{kStore, kFreshFile},
        {kUnreadable, kDamagedText},
        {"ambrel.xml.unreadable.1", kOtherDamagedText}}},
      {"damaged store file with an earlier copy kept",
       {{kStore, kOtherDamagedText}, {kUnreadable, kDamagedText}},
       kFreshPublished,
       {{kStore, kFreshFile},
        {kUnreadable, kDamagedText},
        {"ambrel.xml.unreadable.1", kOtherDamagedText}}},
      {"byte order mark and CR LF line ends",
       {{kStore, WithBomAndCrLf(kLobbyFile)}},
       kLobbyPublished,
       {{kStore, kLobbyFile}}},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
    const std::unique_ptr<host_double::LoadedModule> module = test::LoadModuleUnderTest();
    ASSERT_NE(nullptr, module);
    host_double::CallLoad(*module, &host_double::RecordingHostCallback);
    EXPECT_EQ(0, host_double::CallOpen(*module)) << c.name;
    ASSERT_EQ(2u, host_double::ReceivedMessages().size()) << c.name;
    EXPECT_EQ(c.published, host_double::ReceivedMessages().back().text) << c.name;
    EXPECT_EQ(c.after, disk.Files()) << c.name << "\n  files: " << test::Describe(disk.Files());
  }
}

}  // namespace
}  // namespace ambrel
