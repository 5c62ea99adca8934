// ambrel-host recover through the built emulator: damaged copies of a
// generated store (bench/damage_generator.h) come back as a store file the
// module loads, holding the untouched entries as they were and nothing that
// was not in the damaged file; the report tells what was left out; the
// damaged file and an existing output are never written over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "damage_generator.h"
#include "host_double.h"
#include "module/support/emulator_run.h"
#include "recovery_support.h"
#include "store_generator.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using bench::DamageModel;

std::string GeneratedStoreFile() {
  generator::StoreShape shape;
  shape.entries = 1000;
  shape.seed = 7;
  xml::Document document;
  EXPECT_TRUE(xml::ParseText(document, generator::GenerateStoreText(shape).c_str()));
  return xml::IndentedText(document);
}

const std::string& Original() {
  static const std::string original = GeneratedStoreFile();
  return original;
}

const std::vector<bench::StoreEntry>& OriginalEntries() {
  static const std::vector<bench::StoreEntry> entries = bench::StoreEntries(Original());
  return entries;
}

test::Emulated Recover(const std::string& arguments) {
  return test::RunCommand(std::string(AMBREL_HOST_PATH) + " recover " + arguments);
}

bool Has(const std::string& output, const std::string& part) {
  return output.find(part) != std::string::npos;
}

// What the module does with the file as its store file: Open in a fresh
// directory, then what it published and what it saved.
struct Opened {
  std::string published;
  std::string saved;
  bool keptAside = true;
};

Opened OpenAsStoreFile(const std::string& bytes) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("ambrel.xml", bytes);
  Opened opened;
  std::unique_ptr<host_double::LoadedModule> module = test::LoadModuleUnderTest();
  if (module == nullptr) return opened;
  host_double::CallLoad(*module, &host_double::RecordingHostCallback);
  EXPECT_EQ(0, host_double::CallOpen(*module));
  host_double::CallClose(*module);
  host_double::CallUnload(*module);
  if (!host_double::ReceivedMessages().empty())
    opened.published = host_double::ReceivedMessages().back().text;
  opened.saved = test::ReadFile("ambrel.xml");
  opened.keptAside = test::FileExists("ambrel.xml.unreadable");
  return opened;
}

// The number the report gives after "kept: ", or -1.
long KeptInReport(const std::string& output) {
  const size_t at = output.find("kept: ");
  return at == std::string::npos ? -1 : std::stol(output.substr(at + 6));
}

// Every layout, whole and under every model of damage at several places:
// whole, the file comes back as the module prints what Open loads of it;
// damaged, the output loads as it is (the module keeps nothing aside and
// saves it back unchanged), publishes the entries the report counts, brings
// back the untouched entries, each in the container and account tree it
// stood in, and holds no entry that is not an element of the damaged file.
// A damaged file that still loads comes back as Open loads it.
TEST(RecoverTest, EveryLayoutComesBackWithItsUntouchedEntriesWhereTheyStood) {
  test::ScopedWorkingDirectory directory;
  for (const bench::Layout layout : bench::Layouts) {
    SCOPED_TRACE(bench::LayoutName(layout));
    const std::string laid = bench::LayOut(Original(), layout);
    const std::vector<bench::StoreEntry> entries =
        bench::EntriesLaidOut(OriginalEntries(), laid, layout);
    ASSERT_NE(0u, entries.back().end);

    test::WriteFile("whole.xml", laid);
    std::remove("out.xml");
    test::Emulated run = Recover("whole.xml --output=out.xml");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(Has(run.output, "nothing left out")) << run.output;
    EXPECT_EQ(OpenAsStoreFile(laid).saved, test::ReadFile("out.xml"));

    size_t untouched = 0;
    size_t cameBack = 0;
    for (const DamageModel model : bench::DamageModels) {
      for (uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(std::string(bench::DamageModelName(model)) + ", seed " + std::to_string(seed));
        const bench::DamagedCopy damage = bench::Damage(laid, model, seed);
        test::WriteFile("damaged.xml", damage.bytes);
        std::remove("out.xml");
        run = Recover("damaged.xml --output=out.xml");
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.output;
        EXPECT_EQ(damage.bytes, test::ReadFile("damaged.xml"));
        const std::string recovered = test::ReadFile("out.xml");
        const bench::RecoveryScore score = bench::ScoreRecovery(entries, damage, recovered, layout);
        untouched += score.untouched;
        cameBack += score.cameBack;
        EXPECT_EQ(0u, score.notInDamaged) << run.output;
        if (run.status == 1) {
          EXPECT_EQ(0u, score.misplaced) << run.output;
        }
        if (model == DamageModel::ZeroPage || model == DamageModel::Truncation) {
          EXPECT_EQ(0u, score.notInOriginal) << run.output;
        }
        const Opened opened = OpenAsStoreFile(recovered);
        EXPECT_FALSE(opened.keptAside);
        EXPECT_EQ(recovered, opened.saved);
        const size_t published = bench::StoreEntries(opened.published).size();
        EXPECT_EQ(bench::StoreEntries(recovered).size(), published);
        // A file verify calls loadable comes back whole.
        if (test::RunCommand(std::string(AMBREL_HOST_PATH) + " verify damaged.xml").status == 0) {
          EXPECT_EQ(0, run.status) << run.output;
        }
        if (run.status == 1) {
          EXPECT_EQ(static_cast<long>(published), KeptInReport(run.output)) << run.output;
        } else {
          EXPECT_EQ(OpenAsStoreFile(damage.bytes).saved, recovered) << run.output;
        }
      }
    }
    // Damage that hides the end of an account tree and the start of the
    // next costs the rest of that tree: its entries have no owner left.
    EXPECT_GE(static_cast<double>(cameBack), 0.999 * static_cast<double>(untouched))
        << cameBack << " of " << untouched;
  }
}

// Damage to the skeleton alone costs no entry: the declaration, the root and
// the containers are made anew as the module makes them, and the entries
// stay in the containers they were in. Markup that swallows what follows it
// and text where the store holds only elements are left out, and what
// stands outside them is kept.
TEST(RecoverTest, DamagedSkeletonIsMadeAnewAroundEveryEntry) {
  test::ScopedWorkingDirectory directory;
  struct Case {
    std::string from;
    std::string to;
    std::string told;
  };
  const Case cases[] = {
      {"<?xml ?>\n", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?x<>\n",
       "made anew: the declaration is the module's own"},
      {"<Kalmo Delta=\"0\">\n", "<Kal=o Delta=\"0\">\n", "made anew: the root's start tag"},
      {"    <Views ID=\"720896\">\n", "    <Vi\"ws ID=\"720896\">\n",
       "made anew: the Views container's start tag is damaged or lost"},
      {"    </Groups>\n    <Views ID=\"720896\">\n", "",
       "made anew: the Views container's start tag is damaged or lost"},
      {"    </ApplicationLayouts>\n</Kalmo>\n", "    </ApplicationLayouts>\n",
       "made anew: the file ends before the root's end tag"},
      {"    <Layouts ID=\"720896\">\n", "    <Layouts ID=\"720896\">\n<!-- old <!-- new -->\n",
       "is the start of a comment that holds the start of another"},
      {"    <Layouts ID=\"720896\">\n", "    <Layouts ID=\"720896\">\n<![CDATA[ x <![CDATA[ ]]>\n",
       "is the start of a CDATA section that holds the start of another"},
      {"    <Layouts ID=\"720896\">\n", "    <Layouts ID=\"720896\">stray words\n",
       "is text directly inside the Layouts container"},
      {"<Kalmo Delta=\"0\">\n", "<Kalmo Delta=\"0\">\n<![CDATA[ text ]]>\n",
       "is a CDATA section directly inside the root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string damaged = Original();
    const size_t at = damaged.find(c.from);
    ASSERT_NE(std::string::npos, at);
    damaged.replace(at, c.from.size(), c.to);
    test::WriteFile("damaged.xml", damaged);
    std::remove("out.xml");
    const test::Emulated run = Recover("damaged.xml -o out.xml");
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_TRUE(Has(run.output, c.told)) << run.output;
    const std::string recovered = test::ReadFile("out.xml");
    // The comment after the swallowing one is kept, as the module prints it.
    const std::string comment = "        <!-- new -->\n";
    const bool keepsComment = c.to.find("<!-- new -->") != std::string::npos;
    EXPECT_EQ(
        keepsComment ? std::string(Original()).insert(at + c.from.size(), comment) : Original(),
        recovered)
        << run.output;
  }
}

// The report counts the entries left out by container and names each, with
// the bytes of each part of the damaged file left out; a block written
// twice keeps its first copy and says so.
TEST(RecoverTest, ReportCountsAndNamesTheEntriesLeftOut) {
  test::ScopedWorkingDirectory directory;
  const bench::StoreEntry* group = nullptr;
  for (const bench::StoreEntry& entry : OriginalEntries()) {
    if (entry.parent == "Groups" && entry.text.find("<Member") != std::string::npos) {
      group = &entry;
      break;
    }
  }
  ASSERT_NE(nullptr, group);
  std::string damaged = Original();
  damaged[damaged.find("<Member", group->begin) + 7] = '"';
  test::WriteFile("damaged.xml", damaged);
  test::Emulated run = Recover("damaged.xml --output out.xml");
  EXPECT_EQ(1, run.status) << run.output;
  const std::string name = group->text.substr(group->text.find("Name="));
  // From its start tag's "<" to its end tag's ">".
  const size_t begin = damaged.find('<', group->begin);
  const size_t end = group->end - 1;
  EXPECT_TRUE(Has(run.output, "  Groups: Group " + name.substr(0, name.find('"', 6) + 1) +
                                  ", bytes " + std::to_string(begin) + "-" + std::to_string(end) +
                                  " "))
      << run.output;
  EXPECT_TRUE(Has(run.output, "left out: 1 entries (Groups: 1), in 1 parts of ")) << run.output;

  // A page of zeros in the middle of the sections: every entry it cost is
  // counted, and those whose start tags still read are named.
  damaged = Original();
  const size_t page = Original().find("<SuspectTracking") / 4096 * 4096 + 8 * 4096;
  std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(page),
            damaged.begin() + static_cast<std::ptrdiff_t>(page + 4096), '\0');
  test::WriteFile("zeros.xml", damaged);
  run = Recover("zeros.xml --output zeros.out");
  EXPECT_EQ(1, run.status) << run.output;
  const size_t kept = bench::StoreEntries(test::ReadFile("zeros.out")).size();
  EXPECT_EQ(static_cast<long>(kept), KeptInReport(run.output));
  const size_t lost = OriginalEntries().size() - kept;
  const size_t about = run.output.find(" and about ");
  ASSERT_NE(std::string::npos, about) << run.output;
  // Named by their start tags where these still read, counted by size where not.
  const size_t named =
      static_cast<size_t>(std::stol(run.output.substr(run.output.find("left out: ") + 10)));
  const size_t counted = named + static_cast<size_t>(std::stol(run.output.substr(about + 11)));
  EXPECT_GE(counted, lost * 3 / 4) << run.output;
  EXPECT_LE(counted, lost * 5 / 4 + 1) << run.output;
  EXPECT_TRUE(Has(run.output, "whose start tags no longer read (SuspectTracking: ")) << run.output;

  const bench::DamagedCopy twice = bench::Damage(Original(), DamageModel::RepeatedBlock, 3);
  test::WriteFile("twice.xml", twice.bytes);
  run = Recover("twice.xml --output twice.out");
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Has(run.output, "(a block written twice); the first is kept")) << run.output;
  // The copies are left out; only the entry the seam runs through may read
  // as an altered one.
  EXPECT_LE(
      bench::ScoreRecovery(OriginalEntries(), twice, test::ReadFile("twice.out")).notInOriginal, 1u)
      << run.output;
}

// --force replaces only a regular file, and never what a link at the output
// names; nothing else at the output is touched. The output takes the
// damaged file's permission bits.
TEST(RecoverTest, OutputReplacesOnlyARegularFileAndTakesTheDamagedFilesMode) {
  test::ScopedWorkingDirectory directory;
  const std::string damaged = Original().substr(0, Original().size() / 2);
  test::WriteFile("damaged.xml", damaged);
  test::WriteFile("target.xml", "keep me");
  ASSERT_EQ(0, symlink("target.xml", "link.xml"));
  ASSERT_EQ(0, symlink("damaged.xml", "self.xml"));
  ASSERT_EQ(0, mkfifo("fifo.xml", 0600));
  ASSERT_EQ(0, mkdir("directory.xml", 0700));
  test::WriteFile("existing.xml", "keep me");
  struct Case {
    std::string arguments;
    int status;
    std::string told;
  };
  const Case cases[] = {
      {"--output=existing.xml", 2, "existing.xml: exists: give --force to replace it"},
      {"--output=link.xml --force", 2, "link.xml: is a symbolic link: --force replaces only"},
      {"--output=fifo.xml --force", 2, "fifo.xml: is a FIFO: --force replaces only"},
      {"--output=directory.xml --force", 2, "directory.xml: is a directory"},
      {"--output=/dev/null --force", 2, "/dev/null: is a character device"},
      {"--output=damaged.xml --force", 2, "is damaged.xml itself"},
      {"--output=self.xml --force", 2, "is damaged.xml itself"},
      {"--output=./damaged.xml --force", 2, "is damaged.xml itself"},
      {"--output=existing.xml --force", 1, "recovered damaged.xml"},
  };
  for (const Case& c : cases) {
    const test::Emulated run = Recover("damaged.xml " + c.arguments);
    EXPECT_EQ(c.status, run.status) << c.arguments << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, c.told)) << c.arguments << "\n" << run.output;
  }
  struct stat status;
  EXPECT_EQ("keep me", test::ReadFile("target.xml"));
  ASSERT_EQ(0, lstat("link.xml", &status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(0, lstat("fifo.xml", &status));
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  ASSERT_EQ(0, stat("/dev/null", &status));
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_EQ(damaged, test::ReadFile("damaged.xml"));
  EXPECT_FALSE(OpenAsStoreFile(test::ReadFile("existing.xml")).keptAside);

  for (const mode_t mode : {0600, 0640, 0664}) {
    ASSERT_EQ(0, chmod("damaged.xml", mode));
    std::remove("out.xml");
    EXPECT_EQ(1, Recover("damaged.xml --output=out.xml").status);
    ASSERT_EQ(0, stat("out.xml", &status));
    EXPECT_EQ(mode, status.st_mode & 0777);
  }
}

// Out of memory, the recovery ends with its own line and exit 2, not by a
// signal, and writes nothing.
TEST(RecoverTest, RunningOutOfMemoryEndsWithALineSayingWhatItNeeds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  test::ScopedWorkingDirectory directory;
  generator::StoreShape shape;
  shape.entries = 40000;
  xml::Document document;
  ASSERT_TRUE(xml::ParseText(document, generator::GenerateStoreText(shape).c_str()));
  const std::string large = xml::IndentedText(document);
  test::WriteFile("large.xml", large);
  // Room for the emulator and the file, not for the recovery's print of it.
  const size_t limitKiB = large.size() * 2 / 1024;
  const test::Emulated run =
      test::RunCommand("ulimit -v " + std::to_string(limitKiB) + " && exec " +
                       std::string(AMBREL_HOST_PATH) + " recover large.xml --output=out.xml");
  EXPECT_EQ(2, run.status) << run.output;
  EXPECT_TRUE(Has(run.output, "large.xml: out of memory: recovering its " +
                                  std::to_string(large.size()) + " bytes needs up to " +
                                  std::to_string(4 * large.size()) + " bytes"))
      << run.output;
  EXPECT_FALSE(test::FileExists("out.xml"));
#endif
}

TEST(RecoverTest, UsageErrorsAreOneLinePointingToHelp) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("damaged.xml", "<Kalmo");
  struct Case {
    std::string arguments;
    std::string message;
    bool usage;
  };
  for (const Case& c :
       {Case{"", "recover needs exactly one DAMAGED file", true},
        Case{"damaged.xml", "recover needs --output=FILE", true},
        Case{"a.xml b.xml -o out.xml", "recover needs exactly one DAMAGED", true},
        Case{"damaged.xml --output", "'--output' needs a value", true},
        Case{"damaged.xml -o out.xml --frobnicate", "unknown option '--frobnicate'", true},
        Case{"missing.xml -o out.xml", "missing.xml: No such file", false}}) {
    const test::Emulated run = Recover(c.arguments);
    EXPECT_EQ(2, run.status) << c.arguments;
    EXPECT_TRUE(Has(run.output, c.message)) << c.arguments << "\n" << run.output;
    EXPECT_EQ(c.usage, Has(run.output, "; try 'ambrel-host recover --help'\n")) << run.output;
    if (c.usage) {
      EXPECT_EQ(1, std::count(run.output.begin(), run.output.end(), '\n')) << run.output;
    }
  }
  EXPECT_FALSE(test::FileExists("out.xml"));
  const test::Emulated help = Recover("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_TRUE(Has(help.output, "Exit status:")) << help.output;
}

}  // namespace
}  // namespace ambrel
