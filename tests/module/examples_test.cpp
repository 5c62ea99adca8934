// The shipped example deltas, end to end: the built module loaded as a host
// loads it receives every example in order, and each publication and the
// final store file are checked; the host emulator run over the same files,
// as the main job runs it, leaves the same store file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host_double.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

// Checks the examples against one table, ExampleCases, and one expected store file. The first test
// holds the table to the directory, name by name and in order; the second sends each delta to a
// module loaded in this process and looks for the table's texts in the latest publication; the
// third gives the same files to the emulator as a separate process. The deltas build on one
// another in a single store, so their order is part of what is tested. This path must stay valid
// after a test changes its working directory.
const std::filesystem::path ExamplesDirectory =
    std::filesystem::path(AMBREL_SOURCE_DIR) / "examples";

// The store file the examples build, in the indented form, written by hand.
std::string ExpectedStoreFile() {
  return test::ReadFile(ExamplesDirectory / "expected/ambrel.xml");
}

// The delta files in the order the main job's shell glob sends them.
std::vector<std::filesystem::path> ExampleFiles() {
  std::vector<std::filesystem::path> files;
  // The iterator does not descend into subdirectories, so expected/ambrel.xml is not taken for a
  // delta.
  for (const auto& entry : std::filesystem::directory_iterator(ExamplesDirectory)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.push_back(entry.path());
  }
  // directory_iterator promises no order. The two-digit prefixes make the sorted order the numeric
  // one: 02 comes before 10, where a bare 2 would come after it.
  std::sort(files.begin(), files.end());
  return files;
}

// What each example must do to the published store.
struct ExampleCase {
  const char* file;
  // When false, the delta must still be answered 0 but send no message at all.
  bool publishes;
  std::vector<const char*> present;  // texts the publication holds
  std::vector<const char*> absent;   // texts it no longer holds
};

const std::vector<ExampleCase>& ExampleCases() {
  // The texts are searched for as they stand, so many run across a tag border to pin order as
  // well: the one for 05 ends with the closing tag of its section, which makes entry 3 the last.
  // Raw strings with no comma between them join into one text, as in the first text of 11, where
  // the Entrance group must be followed directly by the end of Groups.
  static const std::vector<ExampleCase> cases = {
      {"01-groups.xml", true, {R"(<Group Name="Ground floor" Map="ground-floor.png"><Camera)"}, {}},
      {"02-layouts.xml", true, {R"(<Layout Name="Wall" Rows="1" Columns="3"><Cell)"}, {}},
      {"03-user-views.xml",
       true,
       {R"(<Views ID="720896"><View Name="Overview">)",
        R"(<UserViews Username="alice" ID="101"><Folder Name="Lobby" Color="blue"><View)",
        R"(<UserViews Username="carol" ID="S-1-5-21-7">)"},
       {}},
      {"04-user-group-views.xml",
       true,
       {R"(<UserGroupViews ID="7"><Folder Name="Desk">)", R"(<UserGroupViews ID="9"><View)"},
       {}},
      {"05-tracking-entries.xml",
       true,
       {R"(<Entry ID="3" Plate="AB-1234" Note="Left without paying" /></SuspectTracking>)"},
       {}},
      {"06-associations.xml",
       true,
       {R"(<Association ID="2" Camera="21" Device="barrier-1" /><IconSet ID="1")"},
       {}},
      {"07-alerts.xml", true, {R"(<Alert ID="2" Camera="21" Event="Tamper" Level="high" />)"}, {}},
      {"08-metadata.xml", true, {R"(<Meta ID="1" Key="site">Warehouse &amp; offices)"}, {}},
      {"09-web-views.xml", true, {R"(<WebView ID="2" Name="Weather")"}, {}},
      {"10-application-layouts.xml",
       true,
       {R"(<ApplicationLayout ID="1" Name="Two screens">)"},
       {}},
      {"11-changes.xml",
       true,
       {R"(<Group Name="Entrance"><Camera ID="11" /><Camera ID="12" /><Camera ID="13" /></Group>)"
        R"(</Groups>)",
        R"(<Folder Name="Lobby" Color="green"><Folder Name="Night">)",
        R"(<View Name="Front door"><Camera ID="12" Slot="0" /><Camera ID="13" Slot="1" />)"
        R"(<Layout Rows="1" Columns="2" /></View></Folder>)",
        R"(Level="critical")", R"(Note="Paid later, watch only")"},
       {R"(<Layout Name="Wall")", R"(Color="blue")"}},
      {"12-removals.xml",
       true,
       {R"(<ApplicationLayouts ID="720896" IsSupported="1" />)"},
       {R"(<Group Name="Car park">)", R"(<View Name="Overview">)", R"(<Entry ID="2")",
        R"(<Association ID="2")", R"(<IconSet ID="2")", R"(<Meta ID="2")", R"(<WebView ID="2")"}},
      {"13-user-rename.xml", true, {R"(<UserViews Username="robert" ID="102">)"}, {R"("bob")"}},
      {"14-user-deletion.xml", true, {}, {R"("dave")"}},
      {"15-ldap-account-removal.xml", true, {}, {R"(S-1-5-21-7)"}},
      {"16-user-group-removal.xml",
       true,
       {R"(<UserGroupViews ID="7">)"},
       {R"(<UserGroupViews ID="9">)"}},
      {"17-other-module.xml", false, {}, {}},
  };
  return cases;
}

// The lists are compared in order, so an example without a case, a case without a file and a case
// out of place all fail here.
TEST(ExamplesTest, EveryExampleFileHasItsCase) {
  std::vector<std::string> names;
  for (const auto& file : ExampleFiles()) names.push_back(file.filename().string());
  std::vector<std::string> expected;
  for (const ExampleCase& example : ExampleCases()) expected.push_back(example.file);
  EXPECT_EQ(expected, names);
}

TEST(ExamplesTest, LoadedModulePublishesWhatEachExampleChanges) {
  test::ScopedWorkingDirectory directory;
  const std::unique_ptr<host_double::LoadedModule> module = test::LoadModuleUnderTest();
  ASSERT_NE(nullptr, module);
  host_double::CallLoad(*module, &host_double::RecordingHostCallback);
  ASSERT_EQ(0, host_double::CallOpen(*module));

  // Open sends its registration first and the store second, so the last message is the publication
  // to start from.
  std::string publication = host_double::ReceivedMessages().back().text;
  for (const ExampleCase& example : ExampleCases()) {
    // The recording keeps growing through the loop; the difference from this count is what the one
    // delta sent.
    const size_t before = host_double::ReceivedMessages().size();
    const std::string delta = test::ReadFile(ExamplesDirectory / example.file);
    EXPECT_EQ(0, host_double::CallIoctl(*module, AMBREL_REQUEST_MERGE_DELTA, delta))
        << example.file;
    const size_t sent = host_double::ReceivedMessages().size() - before;
    // Fatal, because with a wrong count the text searches below would look at the wrong
    // publication.
    ASSERT_EQ(example.publishes ? 1u : 0u, sent) << example.file;
    // A delta that publishes nothing leaves the earlier text in place, so after the loop this is
    // the publication of 16, not of 17.
    if (sent == 1) publication = host_double::ReceivedMessages().back().text;
    for (const char* text : example.present) {
      EXPECT_NE(std::string::npos, publication.find(text)) << example.file << ": " << text;
    }
    for (const char* text : example.absent) {
      EXPECT_EQ(std::string::npos, publication.find(text)) << example.file << ": " << text;
    }
  }

  // The host's copy and the store file hold the same document.
  EXPECT_EQ(ExpectedStoreFile(), test::ReadFile("ambrel.xml"));
  // The file is indented and the publication is compact, so the expected text is parsed and
  // printed again in the compact form before the two are compared.
  xml::Document expected;
  ASSERT_TRUE(xml::ParseText(expected, ExpectedStoreFile().c_str()));
  EXPECT_EQ(xml::CompactText(expected), publication);
}

TEST(ExamplesTest, HostEmulatorRunOverTheExamplesLeavesTheExpectedStore) {
  test::ScopedWorkingDirectory directory;
  std::string command =
      std::string(AMBREL_HOST_PATH) + " --module " + AMBREL_MODULE_PATH + " --dir run --pretty";
  for (const auto& file : ExampleFiles()) command += " " + file.string();
  // popen reads standard output only; the redirection brings error messages into the same text, so
  // a failure shows them.
  FILE* output = popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(nullptr, output);
  std::string printed;
  char buffer[4096];
  // Reading goes on until fread returns 0, so the command can write all its output before pclose
  // waits for it and returns its status.
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, output)) > 0;)
    printed.append(buffer, got);
  const int status = pclose(output);
  // The exit status has a meaning only if the process ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status)) << printed;
  EXPECT_EQ(0, WEXITSTATUS(status)) << printed;

  size_t publications = 0;
  // Each search starts one past the last find, so no occurrence is counted twice.
  for (size_t at = printed.find("host received publication"); at != std::string::npos;
       at = printed.find("host received publication", at + 1)) {
    ++publications;
  }
  // One after Open, one for every example that publishes.
  size_t expected = 1;
  // Sixteen of the seventeen cases publish, which with the one from Open makes 17.
  for (const ExampleCase& example : ExampleCases()) expected += example.publishes ? 1 : 0;
  EXPECT_EQ(expected, publications) << printed;
  EXPECT_EQ(ExpectedStoreFile(), test::ReadFile("run/ambrel.xml"));
}

}  // namespace
}  // namespace ambrel
