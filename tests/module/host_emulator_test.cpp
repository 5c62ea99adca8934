// The built module loaded as a host loads it (dlopen through the host
// double), and the host emulator through its command line: one test per
// thing it tells.
#include <gtest/gtest.h>
#include <elf.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host_double.h"
#include "module/support/emulator_run.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"

namespace ambrel {
namespace {

// Tests the module on two levels. LoadedModuleTest loads it into the test process and calls its
// entry points through host_double, reading the recorded messages directly. The HostEmulatorTest
// tests start the ambrel-host program instead and judge its exit status and printed text; most use
// kModule, which keeps the store in the directory work, so consecutive runs in one test see the
// store left by the run before unless work is removed. Across them status 0 means success, 1 a
// refusal or failed check, and 2 a usage error or something that could not be read or loaded.
class LoadedModuleTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use module_ without
  // checking it.
  void SetUp() override {
    module_ = test::LoadModuleUnderTest();
    ASSERT_NE(nullptr, module_);
  }
  // Declared before module_, so the working directory is entered first and, as members are
  // destroyed in reverse order, outlives the module.
  test::ScopedWorkingDirectory directory_;
  std::unique_ptr<host_double::LoadedModule> module_;
};

TEST_F(LoadedModuleTest, OpenInFreshDirectoryRegistersAndPublishesSkeleton) {
  // Load comes first because it hands over the callback through which Open sends its two messages.
  EXPECT_EQ(720896, host_double::CallLoad(*module_, &host_double::RecordingHostCallback));
  EXPECT_EQ(0, host_double::CallOpen(*module_));
  const auto& messages = host_double::ReceivedMessages();
  ASSERT_EQ(2u, messages.size());
  // The sizes 108 and 374 are also the ones --summary must print for Open in
  // DiffSummaryJsonAndRefusals, so a change to either text touches both tests.
  EXPECT_EQ(108u, messages[0].record.textLength);
  EXPECT_EQ(sizeof(HostMessage), messages[0].record.length);
  EXPECT_EQ(720896u, messages[0].record.moduleId);
  EXPECT_EQ(test::FreshStorePublished, messages[1].text);
  EXPECT_EQ(374u, messages[1].text.size());
  // The store file and the publication have separate expected texts, since one is the saved form
  // and the other the sent form.
  EXPECT_EQ(test::FreshStoreFile, test::ReadFile("ambrel.xml"));
}

TEST_F(LoadedModuleTest, UnparsableDeltaAnswersMinusOneAndSendsNothing) {
  host_double::CallLoad(*module_, &host_double::RecordingHostCallback);
  host_double::CallOpen(*module_);
  const std::string stored = test::ReadFile("ambrel.xml");
  // Drops the messages of Open, so the check for an empty recording covers just the two refused
  // deltas.
  host_double::ReceivedMessages().clear();
  EXPECT_EQ(-1, host_double::CallIoctl(*module_, 2, "<Kalmo Delta=\"1\"><Groups"));
  // An empty text is refused like a broken one, not treated as a delta without changes.
  EXPECT_EQ(-1, host_double::CallIoctl(*module_, 2, ""));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
  EXPECT_EQ(stored, test::ReadFile("ambrel.xml"));
}

using test::Delta;
using test::Emulate;
using test::Emulated;
using test::Has;
using test::RunCommand;

// For the cases where the exit status alone matters; the output is dropped.
int RunEmulator(const std::string& arguments) { return Emulate(arguments).status; }

// Option text that selects the module and the directory work. It begins and ends with a space, so
// a program path can go before it and file names straight after it.
const std::string kModule = test::ModuleInWork();

TEST(HostEmulatorTest, ExitStatusTellsTheOutcome) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("good.xml", "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>");
  test::WriteFile("bad.xml", "<Kalmo Delta=\"1\">");
  const std::string module = std::string(" --module ") + AMBREL_MODULE_PATH + " --dir work";
  struct Case {
    std::string arguments;
    int status;
  };
  // The cases run in order in one directory, so those after the first find a store already in
  // work. A refused delta gives 1, a missing one 2. Words after the bare double dash are files.
  // Messages are numbered from 1, so --refuse=0 is a usage error, and --summary and --json exclude
  // each other.
  for (const Case& c :
       {Case{module, 0}, Case{module + " good.xml", 0}, Case{module + " bad.xml", 1},
        Case{module + " missing.xml", 2}, Case{"--module nowhere.so", 2}, Case{"--bogus", 2},
        Case{"--dir", 2}, Case{kModule + "-- good.xml", 0}, Case{"--refuse=0", 2},
        Case{"--summary --json", 2}}) {
    EXPECT_EQ(c.status, RunEmulator(c.arguments)) << c.arguments;
  }
  // The test never makes work itself, so this also shows that the emulator creates the directory
  // given with --dir.
  EXPECT_TRUE(test::FileExists("work/ambrel.xml"));
}

// A usage error is one line that points to --help, never the whole usage;
// trouble with a file names it and the system's reason. A directory as a
// delta is such trouble.
TEST(HostEmulatorTest, MessagesNameTheFileAndTheReason) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("good.xml", Delta("<Groups ID=\"720896\" />"));
  // A directory with the name of a delta: it exists, but reading it must fail with the system's
  // reason.
  ASSERT_EQ(0, mkdir("folder.xml", 0777));
  struct Case {
    std::string arguments;
    std::string message;
    bool usage;
  };
  // All of these end with 2, so only the text tells them apart. The command goes through a shell,
  // which is why the redirection works. In the last case good.xml is a regular file, so nothing
  // can be made beneath it.
  for (const Case& c :
       {Case{kModule + "folder.xml", "folder.xml: Is a directory", false},
        Case{kModule + "missing.xml", "missing.xml: No such file or directory", false},
        Case{kModule + "- - < good.xml", "standard input (-) can be read only once", true},
        Case{"--refuse=x", "--refuse needs a message number", true},
        Case{"--frobnicate", "unknown option '--frobnicate'", true},
        Case{"--module=nowhere.so", "cannot load module", false},
        Case{"--module=" + std::string(AMBREL_MODULE_PATH) + " --dir=good.xml/sub",
             "good.xml/sub: Not a directory", false}}) {
    const Emulated run = Emulate(c.arguments);
    EXPECT_EQ(2, run.status) << c.arguments;
    EXPECT_TRUE(Has(run.output, c.message)) << c.arguments << "\n" << run.output;
    // Compared both ways: a usage error must carry the pointer to --help, and trouble with a file
    // or module must not.
    EXPECT_EQ(c.usage, Has(run.output, "; try 'ambrel-host --help'\n")) << c.arguments << "\n"
                                                                        << run.output;
    EXPECT_FALSE(Has(run.output, "usage:")) << c.arguments << "\n" << run.output;
  }
  const Emulated help = Emulate("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_TRUE(Has(help.output, "Exit status:")) << help.output;
  // Standard input once is a delta like any other.
  EXPECT_EQ(0, RunEmulator(kModule + "- < good.xml"));
}

// Every -1 and every delta answered 0 that published nothing comes with the
// reason the XML layer finds.
TEST(HostEmulatorTest, TellsWhyADeltaWasRefusedOrPublishedNothing) {
  test::ScopedWorkingDirectory directory;
  std::string deep;
  // 101 nested elements pass the limit of 100 by themselves. They are never closed either, yet the
  // reason expected is the depth, so that must be found before the missing end tags.
  for (int i = 0; i < 101; ++i) deep += "<F>";
  struct Case {
    std::string delta;
    std::string result;
    std::string reason;
  };
  // Malformed text is answered -1; well-formed text that is no delta or addresses no container
  // here is answered 0. Rows and columns count from 1, bytes from 0. In the UTF-8 case the root
  // tag takes 17 bytes, the Groups tag 20, the text up to the name 13 and its first three letters
  // 3, so the bad byte is byte 53 at column 54. The delta with an empty Groups is 47 bytes long,
  // so what is appended directly starts at byte 47, and after a newline or space at 48.
  const Case cases[] = {
      {Delta("<Groups ID=\"720896\"><Group Name=\"A\"></Grup></Groups>"), "result -1",
       "why: refused: does not parse: Error reading end tag. at row 1, column"},
      {Delta("<Groups ID=\"720896\">" + deep + "</Groups>"), "result -1",
       "why: refused: elements nest deeper than 100 levels (markup at row 1, column"},
      {Delta("<Groups ID=\"720896\"><Group Name=\"Caf\xE9\" /></Groups>"), "result -1",
       "why: refused: not UTF-8: the byte \"\\xE9\" at row 1, column 54 (byte 53 of 75) begins "
       "no UTF-8 character"},
      {Delta("<Groups ID=\"720896\"><?xml version='1\"0' ?></Groups>"), "result -1",
       "why: refused: a declaration's version, encoding or standalone holds a double quote"},
      {Delta("<Groups ID=\"5\" />"), "result 0",
       "why: nothing published: addressed nothing of this module: no container with ID 720896; "
       "Groups has ID \"5\", not 720896"},
      {Delta("<Grups ID=\"720896\" />"), "result 0", "Grups is no container name (Groups?)"},
      {"<Kalmo><Groups ID=\"720896\" /></Kalmo>", "result 0",
       "why: nothing published: not a delta: the root Kalmo has Delta none"},
      {"<Kalmo Delta=\"0\"><Groups ID=\"720896\" /></Kalmo>", "result 0",
       "not a delta: the root Kalmo has Delta=\"0\""},
      {"<?xml version \"1.0\"?>" + Delta("<Groups ID=\"720896\" />"), "result -1",
       "why: refused: the declaration at row 1, column 1 (byte 0 of 68) is not well formed: "
       "the library stopped reading there"},
      {"<?xml version=\"1.0\"" + Delta("<Groups ID=\"720896\" />"), "result -1",
       "why: refused: the declaration at row 1, column 1 (byte 0 of 66) does not end with "
       "\"?>\": the library ended it at a later \">\""},
      {Delta("<Groups ID=\"720896\" />") + "\n<!-- note", "result -1",
       "why: refused: the comment opened at row 2, column 1 (byte 48 of 57) has no \"-->\""},
      {Delta("<Groups ID=\"720896\" />") + "<![CDATA[ note", "result -1",
       "why: refused: the CDATA section opened at row 1, column 48 (byte 47 of 61) has no \"]]>\""},
      {Delta("<Groups ID=\"720896\" />") + "<!DOCTYPE note", "result -1",
       "why: refused: the markup opened at row 1, column 48 (byte 47 of 61) has no \">\""},
      {Delta("<Groups ID=\"720896\" />") + " tail", "result -1",
       "why: refused: text outside any element at row 1, column 49: the library stopped "
       "reading at byte 48 of 52"},
  };
  for (const Case& c : cases) {
    test::WriteFile("delta.xml", c.delta);
    const Emulated run = Emulate(kModule + "delta.xml");
    // The newline after the result pins the whole number, and the file name ties the line to this
    // delta.
    EXPECT_TRUE(Has(run.output, "IOCTL 2 delta.xml: " + c.result + "\n")) << c.delta << "\n"
                                                                          << run.output;
    EXPECT_TRUE(Has(run.output, c.reason)) << c.delta << "\n" << run.output;
  }
}

// A store file kept aside is told with what the library stopped in, or
// where the NUL is that it would stop reading at.
TEST(HostEmulatorTest, TellsWhyAStoreFileWasKeptAside) {
  struct Case {
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"<?xml version \"1.0\"?>\n<Kalmo Delta=\"0\" />\n",
       "(the declaration at row 1, column 1 (byte 0 of 42) is not well formed"},
      {"<Kalmo Delta=\"0\" />\n<!-- note\n",
       "(the comment opened at row 2, column 1 (byte 20 of 30) has no \"-->\": the library "
       "read the rest of the text into it)"},
      {std::string("<Kalmo\0 Delta=\"0\" />\n", 21),
       "(a NUL byte at offset 6 of 21: the library would read nothing after it)"},
  };
  for (const Case& c : cases) {
    // A directory for each case, so no file kept aside earlier is there and the plain name
    // ambrel.xml.unreadable is expected each time.
    test::ScopedWorkingDirectory directory;
    ASSERT_EQ(0, mkdir("work", 0777));
    test::WriteFile("work/ambrel.xml", c.bytes);
    // No delta is given: Open alone meets the damaged file and sets it aside.
    const Emulated run = Emulate(kModule);
    EXPECT_TRUE(Has(run.output, "files: kept aside as ambrel.xml.unreadable (" +
                                    std::to_string(c.bytes.size()) + " bytes)"))
        << run.output;
    EXPECT_TRUE(Has(run.output, c.reason)) << run.output;
  }
}

// A damaged store file kept aside, a leftover companion and a save that
// could not write the store file are all told.
// A store the module cannot read (here a FIFO, which must not block the
// emulator either): Open publishes nothing and every delta is refused, and
// the emulator says why.
TEST(HostEmulatorTest, TellsWhyOpenPublishedNoStore) {
  test::ScopedWorkingDirectory directory;
  ASSERT_EQ(0, mkdir("work", 0777));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  ASSERT_EQ(0, mkfifo("work/ambrel.xml", 0600));
  test::WriteFile("delta.xml", "<Kalmo Delta=\"1\"><Layouts ID=\"720896\" /></Kalmo>");
  // A bound on the run, so that a block fails the test instead of hanging it.
  const Emulated run =
      RunCommand("timeout 20 " + std::string(AMBREL_HOST_PATH) + kModule + "delta.xml");
  // timeout returns 124 when it has to stop the command, so a 1 also shows that the emulator ended
  // by itself.
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Has(run.output, "why: Open published no store: ambrel.xml is a FIFO, not a regular file"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "refused: the module has no store")) << run.output;
}

TEST(HostEmulatorTest, TellsWhatHappenedToTheFiles) {
  test::ScopedWorkingDirectory directory;
  ASSERT_EQ(0, mkdir("work", 0777));
  // The root tag is 17 bytes and the Groups tag 8, so the text ends at byte 25 of 25, which is
  // column 26, one past the last character.
  test::WriteFile("work/ambrel.xml", "<Kalmo Delta=\"0\"><Groups>");
  // The companion is cut short too, so neither file can serve as the store and Open falls back to
  // the fresh one.
  test::WriteFile("work/ambrel.xml.pending", "<Kalmo");
  Emulated run = Emulate(kModule);
  EXPECT_TRUE(Has(run.output,
                  "files: kept aside as ambrel.xml.unreadable (25 bytes): ambrel.xml could not be "
                  "loaded (cut short: the text ends at row 1, column 26 (byte 25 of 25)"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "needs an operator")) << run.output;
  EXPECT_TRUE(Has(run.output, "why: no store file could be loaded: Open published the fresh store"))
      << run.output;

  // A directory where the save writes its new text: the save fails, and
  // with it the whole delta.
  ASSERT_EQ(0, mkdir("work/ambrel.xml.pending", 0777));
  // The mkdir above succeeds only if the first run left no ambrel.xml.pending behind. The delta
  // itself is well formed, so the blocked save is the one thing that can refuse it.
  test::WriteFile("delta.xml",
                  Delta("<Layouts ID=\"720896\"><Layout Name=\"Q\"><C /></Layout></Layouts>"));
  run = Emulate(kModule + "delta.xml");
  EXPECT_TRUE(Has(run.output, "IOCTL 2 delta.xml: result -1")) << run.output;
  EXPECT_TRUE(Has(run.output,
                  "the store file was not replaced: its merge, printing or save failed "
                  "(ambrel.xml.pending, where the save writes its new text, is a directory); "
                  "nothing changed"))
      << run.output;
}

// Messages are labelled by their order: the first of Open is the
// registration, whatever the texts say.
TEST(HostEmulatorTest, LabelsMessagesByTheirOrder) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile(
      "delta.xml",
      Delta("<Layouts ID=\"720896\"><Layout Name=\"Modules\"><Modules /></Layout></Layouts>"));
  const Emulated run = Emulate(kModule + "delta.xml");
  EXPECT_EQ(0, run.status);
  // What follows this line belongs to the delta. Open's own registration comes earlier and would
  // defeat the last check if the whole output were searched.
  const size_t delta = run.output.find("IOCTL 2 delta.xml");
  ASSERT_NE(std::string::npos, delta) << run.output;
  EXPECT_TRUE(Has(run.output.substr(delta), "host received publication")) << run.output;
  EXPECT_FALSE(Has(run.output.substr(delta), "registration")) << run.output;
}

TEST(HostEmulatorTest, DiffSummaryJsonAndRefusals) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile(
      "add.xml",
      Delta("<Groups ID=\"720896\"><Group Name=\"A\"><Camera ID=\"1\" /></Group></Groups>"));
  // Names group A again with another colour and another camera. The expected diff shows that the
  // cameras sent replace the ones stored: camera 2 is added and camera 1 is gone.
  test::WriteFile("change.xml",
                  Delta("<Groups ID=\"720896\"><Group Name=\"A\" Color=\"red\"><Camera ID=\"2\" "
                        "/></Group></Groups>"
                        "<Layouts ID=\"720896\"><Layout Name=\"Q\"><C /></Layout></Layouts>"));
  // Both files go into one run, so the second diff is taken against the store as add.xml left it.
  Emulated run = Emulate(kModule + "--diff add.xml change.xml");
  EXPECT_TRUE(Has(run.output, "    + Groups/Group[Name=\"A\"]\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "    ~ Groups/Group[Name=\"A\"]: Color added \"red\"\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "    + Groups/Group[Name=\"A\"]/Camera[ID=\"2\"]\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "    - Groups/Group[Name=\"A\"]/Camera[ID=\"1\"]\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "    + Layouts/Layout[Name=\"Q\"]\n")) << run.output;
  EXPECT_FALSE(Has(run.output, "<Kalmo")) << run.output;

  // The store in work still holds group A; without it Open starts from the fresh store, whose
  // publication is the 374 bytes expected below.
  std::filesystem::remove_all("work");
  run = Emulate(kModule + "--summary add.xml");
  EXPECT_TRUE(
      Has(run.output, "Open: result 0, registration 108 bytes, publication 374 bytes, ambrel.xml "))
      << run.output;
  EXPECT_TRUE(Has(run.output, "IOCTL 2 add.xml: result 0, delta 95 bytes, publication "))
      << run.output;
  EXPECT_FALSE(Has(run.output, "<Kalmo")) << run.output;

  // One object per line, every event named, the texts escaped.
  std::filesystem::remove_all("work");
  // Messages 1 and 2 are the registration and publication of Open, so number 3 is the publication
  // that answers add.xml.
  run = Emulate(kModule + "--json --refuse=3 add.xml");
  std::vector<std::string> events;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // Fatal, so that an empty line stops here before its last character is read.
    ASSERT_EQ(0u, line.find("{\"event\":\"")) << line;
    ASSERT_EQ('}', line.back()) << line;
    // The opening of each line up to the name is 10 characters long, so the name runs from index
    // 10 to the next quote: for load that quote is at 14, which gives 4 characters.
    events.push_back(line.substr(10, line.find('"', 10) - 10));
  }
  // The refused message keeps its place as a publication event; the refusal is told inside the
  // object, not by an event of its own.
  EXPECT_EQ((std::vector<std::string>{"load", "open", "registration", "publication", "delta",
                                      "publication", "close", "unload"}),
            events);
  EXPECT_TRUE(Has(run.output, "\"text\":\"<?xml ?><Kalmo Delta=\\\"0\\\">")) << run.output;
  EXPECT_TRUE(Has(run.output, "\"message\":3,\"bytes\":")) << run.output;
  EXPECT_TRUE(Has(run.output, "\"refused\":true")) << run.output;

  // The module's side of a refusal: Open answers -1, a delta 0.
  run = Emulate(kModule + "--refuse=2 add.xml");
  EXPECT_EQ(1, run.status);
  EXPECT_TRUE(Has(run.output, "Open: result -1\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "why: the host refused message 2 (publication)")) << run.output;
  // The same switch one message later falls on the delta's publication, and there the refusal
  // changes neither the result nor the exit status.
  run = Emulate(kModule + "--refuse=3 add.xml");
  EXPECT_EQ(0, run.status);
  EXPECT_TRUE(Has(run.output, "IOCTL 2 add.xml: result 0\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "IOCTL answers 0 all the same")) << run.output;
}

// The benchmarks' generated store loads as a store file, and a generated
// delta for it is merged and published.
TEST(HostEmulatorTest, GeneratesStoresAndDeltas) {
  test::ScopedWorkingDirectory directory;
  ASSERT_EQ(0, mkdir("work", 0777));
  // Written straight to the place where the module looks for its store, so the later run loads it
  // as its own.
  ASSERT_EQ(0, RunEmulator("gen store --entries=200 --output=work/ambrel.xml"));
  // The --store-entries value must match the --entries of the store above, since the delta is made
  // for a store of that size.
  ASSERT_EQ(0,
            RunEmulator("gen delta --entries=20 --store-entries=200 --all-sections -o delta.xml"));
  // A count that is not a number, and below it gen with nothing to generate, are usage errors.
  EXPECT_EQ(2, RunEmulator("gen store --entries=many"));
  EXPECT_EQ(2, RunEmulator("gen"));
  const std::string store = test::ReadFile("work/ambrel.xml");
  EXPECT_GT(store.size(), 100000u);
  const Emulated run = Emulate(kModule + "--summary delta.xml");
  EXPECT_EQ(0, run.status) << run.output;
  // With this and the next check the generated store is known to have been loaded. Had it been set
  // aside for a fresh one, the delta might still be answered 0.
  EXPECT_FALSE(Has(run.output, "kept aside")) << run.output;
  EXPECT_FALSE(Has(run.output, "fresh store")) << run.output;
  EXPECT_TRUE(Has(run.output, "IOCTL 2 delta.xml: result 0, delta")) << run.output;
  EXPECT_TRUE(Has(run.output, ", publication ")) << run.output;
}

// check passes the module of this build and fails, with a line naming the
// fault, a module with a ninth export or a record field at a wrong offset.
TEST(HostEmulatorTest, CheckPassesTheModuleAndFailsBadOnes) {
  Emulated run = Emulate(std::string("check ") + AMBREL_MODULE_PATH);
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_FALSE(Has(run.output, "FAIL")) << run.output;
  // Besides the layout of the module, check runs the examples and compares the store they leave.
  EXPECT_TRUE(Has(run.output, "PASS  examples leave expected/ambrel.xml")) << run.output;

  run = Emulate(std::string("check ") + AMBREL_BAD_MODULE_EXTRA_EXPORT);
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Has(run.output,
                  "FAIL  exports: exactly the eight entry points: exports Configure, "
                  "which is none of the eight"))
      << run.output;

  // This module has the right exports, so the PASS line shows that check goes on past one good
  // result and blames only Load, with the offset, the value found and the value wanted.
  run = Emulate(std::string("check ") + AMBREL_BAD_MODULE_LOAD_OFFSET);
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Has(run.output, "PASS  exports: exactly the eight entry points")) << run.output;
  EXPECT_TRUE(Has(run.output,
                  "FAIL  Load: reply record and return value: Load reply offset 8 holds "
                  "0xA5A5A5A5, not 720896"))
      << run.output;

  // With no module named, or one that cannot be loaded, there is nothing to judge, so the status
  // is 2 and not the 1 of a failed check.
  EXPECT_EQ(2, RunEmulator("check"));
  EXPECT_EQ(2, RunEmulator("check nowhere.so"));
}

// A module of the other architecture (its ELF header is what tells) is named
// as such, with what to run instead, by the emulator, --version and check
// alike, not in the loader's words.
TEST(HostEmulatorTest, AModuleOfTheOtherArchitectureSaysWhichEmulatorToRun) {
  test::ScopedWorkingDirectory directory;
#if defined(__i386__)
  Elf64_Ehdr header{};
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_machine = EM_X86_64;
  const std::string own = "i386", other = "x86_64";
#else
  Elf32_Ehdr header{};
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_machine = EM_386;
  const std::string own = "x86_64", other = "i386";
#endif
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_version = EV_CURRENT;
  test::WriteFile("other.so", std::string(reinterpret_cast<const char*>(&header), sizeof header));
  const std::string advice = "built for " + other + ", this ambrel-host for " + own +
                             ": run the " + other + " build's ambrel-host";
  struct Case {
    std::string arguments;
    int status;
  };
  for (const Case& c : {Case{"--module other.so --dir work", 2}, Case{"--version -m other.so", 2},
                        Case{"check other.so", 1}}) {
    const Emulated run = Emulate(c.arguments);
    EXPECT_EQ(c.status, run.status) << c.arguments;
    EXPECT_TRUE(Has(run.output, advice)) << c.arguments << "\n" << run.output;
    EXPECT_FALSE(Has(run.output, "ELF")) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
}  // namespace ambrel
