// ambrel-host verify through the built emulator: a generated store judged
// loadable with what it holds, each model of damage judged not loadable
// with a reason that names the place, and the file and its directory left
// exactly as they were; and the command line's usage errors.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>
#include <vector>

#include "hostile/support/fresh_open.h"
#include "module/support/emulator_run.h"
#include "support/working_directory.h"

namespace ambrel {
namespace {

using test::Emulate;
using test::Emulated;
using test::Has;

// Runs the emulator's verify command and compares what it prints with facts the tests work out
// themselves: sizes from the bytes of the file, section counts from a TinyXML parse counted by
// ChildrenNamed. The tests of whole and damaged stores take a FilesHere listing just before verify
// runs and compare it with one taken after. ChildrenNamed counts direct children only and reads
// through container at once, so the container must exist.
size_t ChildrenNamed(const TiXmlElement* container, const char* name) {
  size_t count = 0;
  for (const TiXmlElement* child = container->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    ++count;
  }
  return count;
}

TEST(EmulatorVerifyTest, TellsWhatALoadableStoreHolds) {
  test::ScopedWorkingDirectory directory;
  ASSERT_EQ(0, Emulate("gen store --entries=200 --output=store.xml").status);
  TiXmlDocument store;
  ASSERT_TRUE(store.LoadFile("store.xml"));
  const TiXmlElement* root = store.RootElement();
  // Taken after gen has written the store, so a difference at the end can only come from verify.
  const auto files = test::FilesHere();
  const Emulated run = Emulate("verify store.xml");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ(0u, run.output.find("store.xml: loadable, " +
                                std::to_string(test::ReadFile("store.xml").size()) + " bytes\n"))
      << run.output;
  // The largest section holds the generator's entries; the rest as the file holds them.
  EXPECT_TRUE(Has(run.output, "  SuspectTracking/Entry: 200\n")) << run.output;
  for (const auto& [container, entry] :
       std::vector<std::pair<const char*, const char*>>{{"Groups", "Group"},
                                                        {"Layouts", "Layout"},
                                                        {"Alerts", "Alert"},
                                                        {"Associations", "IconSet"}}) {
    const size_t count = ChildrenNamed(root->FirstChildElement(container), entry);
    EXPECT_GT(count, 0u) << container;
    // The closing newline pins the whole number: a count of 20 would not match a printed 200.
    EXPECT_TRUE(Has(run.output, std::string("  ") + container + "/" + entry + ": " +
                                    std::to_string(count) + "\n"))
        << run.output;
  }
  EXPECT_EQ(files, test::FilesHere());
}

// Entries repeating the ID (or a layout the Name) of an earlier one in the
// same container load, with a warning that a block may have been written
// twice, and exit 4.
TEST(EmulatorVerifyTest, WarnsOfEntriesThatShareWhatIdentifiesThem) {
  test::ScopedWorkingDirectory directory;
  ASSERT_EQ(0, Emulate("gen store --entries=200 --output=store.xml").status);
  const std::string good = test::ReadFile("store.xml");
  struct Case {
    const char* container;
    const char* entry;
    std::string warning;
  };
  for (const Case& c :
       {Case{"<SuspectTracking", "<Entry ", "warning: SuspectTracking: 2 Entry share an ID"},
        Case{"<Layouts", "<Layout ", "warning: Layouts: 2 Layout share a Name"}}) {
    // The second and third entries written again after the third.
    const size_t first = good.find(c.entry, good.find(c.container));
    const size_t second = good.find(c.entry, first + 1);
    const size_t fourth = good.find(c.entry, good.find(c.entry, second + 1) + 1);
    const size_t lineStart = good.rfind('\n', second) + 1;
    const size_t lineEnd = good.rfind('\n', fourth) + 1;
    std::string twice = good;
    twice.insert(lineEnd, good.substr(lineStart, lineEnd - lineStart));
    test::WriteFile("twice.xml", twice);
    const Emulated run = Emulate("verify twice.xml");
    EXPECT_EQ(4, run.status) << run.output;
    EXPECT_TRUE(Has(run.output, "twice.xml: loadable, ")) << run.output;
    EXPECT_TRUE(Has(run.output, c.warning)) << run.output;
    EXPECT_TRUE(Has(run.output, ": a block may have been written twice\n")) << run.output;
  }
  EXPECT_EQ(0, Emulate("verify store.xml").status);
  EXPECT_TRUE(Has(Emulate("verify --help").output, "; 4 loadable, but entries share an ID"));
}

TEST(EmulatorVerifyTest, NamesWhereEachModelOfDamageIs) {
  test::ScopedWorkingDirectory generated;
  ASSERT_EQ(0, Emulate("gen store --entries=200 --output=store.xml").status);
  const std::string good = test::ReadFile("store.xml");
  const size_t middle = good.size() / 2;
  struct Damage {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  std::string changed = good;
  changed[good.find('=', middle)] = '#';
  std::string zeroed = good;
  zeroed.replace(8192, 4096, 4096, '\0');
  std::string garbage = good;
  garbage.replace(middle, 64, 64, '\xFF');
  std::string repeated = good;
  repeated.insert(middle, good.substr(0, 4096));
  std::string declaration = good;
  declaration.replace(0, good.find('\n'), "<?xml version \"1.0\"?>");
  std::string nul = good;
  nul[middle] = '\0';
  // The same store on one line, cut inside its last entry.
  std::string oneLine;
  for (size_t at = 0; at < good.size();) {
    const size_t end = good.find('\n', at);
    const size_t text = good.find_first_not_of(' ', at);
    oneLine.append(good, text, end - text);
    at = end + 1;
  }
  const std::vector<Damage> damages = {
      {"a changed byte", changed, "does not parse: "},
      {"a zeroed page", zeroed, "a NUL byte at offset 8192 of "},
      {"cut short", good.substr(0, middle), "cut short: the text ends at row "},
      {"one line cut short", oneLine.substr(0, oneLine.size() - 40),
       "cut short: the text ends at row 1, column "},
      {"a garbage run", garbage, "not UTF-8: the byte \"\\xFF\" at row "},
      {"a repeated block", repeated, " at row "},
      {"a bad declaration", declaration, "the declaration at row 1, column 1 (byte 0 of "},
      {"a NUL", nul, "a NUL byte at offset " + std::to_string(middle) + " of "},
  };
  for (const Damage& damage : damages) {
    test::ScopedWorkingDirectory directory;
    test::WriteFile("ambrel.xml.unreadable.3", damage.bytes);
    const auto files = test::FilesHere();
    const Emulated run = Emulate("verify ambrel.xml.unreadable.3");
    EXPECT_EQ(1, run.status) << damage.what << "\n" << run.output;
    const std::string head = "ambrel.xml.unreadable.3: not loadable, " +
                             std::to_string(damage.bytes.size()) + " bytes: ";
    EXPECT_EQ(0u, run.output.find(head)) << damage.what << "\n" << run.output;
    const std::string line = run.output.substr(0, run.output.find('\n'));
    EXPECT_TRUE(Has(line, damage.reason)) << damage.what << "\n" << run.output;
    // Every place is told by its byte too, beside the library's row and column.
    if (Has(line, " at row ")) {
      EXPECT_TRUE(Has(line, " (byte ")) << line;
    }
    EXPECT_EQ(files, test::FilesHere()) << damage.what;
  }
}

TEST(EmulatorVerifyTest, FilesItCannotReadAndUsageErrors) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("empty.xml", "");
  struct Case {
    std::string arguments;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"verify empty.xml", 1, "empty.xml: not loadable, 0 bytes: the file is empty"},
      {"verify .", 2, "ambrel-host: .: Is a directory: Open would not read it"},
      {"verify missing.xml", 2, "ambrel-host: missing.xml: No such file or directory"},
      {"verify", 2,
       "ambrel-host: verify needs the store FILE to judge; try 'ambrel-host verify "
       "--help'\n"},
      {"verify a.xml b.xml", 2,
       "ambrel-host: unexpected argument 'b.xml'; try 'ambrel-host "
       "verify --help'\n"},
      {"--prety=yes", 2, "ambrel-host: unknown option '--prety=yes'; try 'ambrel-host --help'\n"},
      {"--pretty=yes", 2, "ambrel-host: '--pretty=yes' takes no value; try 'ambrel-host --help'\n"},
      {"--dir", 2, "ambrel-host: '--dir' needs a value; try 'ambrel-host --help'\n"},
      {"gen store extra", 2,
       "ambrel-host: unexpected argument 'extra'; try 'ambrel-host gen "
       "--help'\n"},
      {"check a.so b.so", 2,
       "ambrel-host: unexpected argument 'b.so'; try 'ambrel-host check "
       "--help'\n"},
      {"--version extra", 2, "ambrel-host: unexpected argument 'extra' after --version"},
      {"--summary --refuse=9" + test::ModuleInWork(), 2,
       "ambrel-host: --refuse=9: there were only 2 messages\n"},
  };
  for (const Case& c : cases) {
    const Emulated run = Emulate(c.arguments);
    EXPECT_EQ(c.status, run.status) << c.arguments << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, c.line)) << c.arguments << "\n" << run.output;
    EXPECT_FALSE(Has(run.output, "usage:")) << c.arguments << "\n" << run.output;
  }
  const Emulated help = Emulate("verify --help");
  EXPECT_EQ(0, help.status);
  EXPECT_TRUE(Has(help.output, "Exit status: 0 loadable; 1 not loadable")) << help.output;
}

}  // namespace
}  // namespace ambrel
