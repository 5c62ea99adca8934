// ambrel-host recover through the built emulator: damaged copies of a
// generated store (bench/damage_generator.h) come back as a store file the
// module loads, holding the untouched entries as they were and nothing that
// was not in the damaged file; the report tells what was left out; the
// damaged file and an existing output are never written over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "damage_generator.h"
#include "host_double.h"
#include "recovery_support.h"
#include "store_generator.h"
#include "module/support/emulator_run.h"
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

// Damage of every model, at several places: the output loads as it is (the
// module keeps nothing aside and saves it back unchanged), publishes the
// entries the report counts, brings back the untouched entries and holds
// only entries found byte for byte in the damaged file.
TEST(RecoverTest, DamagedGeneratedStoresComeBackWithTheirUntouchedEntries) {
  test::ScopedWorkingDirectory directory;
  for (const DamageModel model : bench::DamageModels) {
    size_t untouched = 0;
    size_t cameBack = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(bench::DamageModelName(model)) + ", seed " + std::to_string(seed));
      const bench::DamagedCopy damage = bench::Damage(Original(), model, seed);
      test::WriteFile("damaged.xml", damage.bytes);
      std::remove("out.xml");
      const test::Emulated run = Recover("damaged.xml --output=out.xml");
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.output;
      EXPECT_EQ(damage.bytes, test::ReadFile("damaged.xml"));
      const std::string recovered = test::ReadFile("out.xml");
      const bench::RecoveryScore score = bench::ScoreRecovery(OriginalEntries(), damage, recovered);
      untouched += score.untouched;
      cameBack += score.cameBack;
      EXPECT_EQ(0u, score.notInDamaged);
      if (model == DamageModel::ZeroPage || model == DamageModel::Truncation) {
        EXPECT_EQ(0u, score.notInOriginal);
      }
      // 0: the damaged file loads as it is, and the output is the module's
      // print of it; else every entry is bytes of the damaged file.
      const std::vector<bench::StoreEntry> entries = bench::StoreEntries(recovered);
      size_t cursor = 0;
      for (const bench::StoreEntry& entry : entries) {
        if (run.status != 1) break;
        // In the damaged file's order, but for a container found again.
        size_t at = damage.bytes.find(entry.text, cursor);
        if (at == std::string::npos) at = damage.bytes.find(entry.text);
        ASSERT_NE(std::string::npos, at) << entry.text;
        cursor = at + entry.text.size();
      }
      const Opened opened = OpenAsStoreFile(recovered);
      EXPECT_FALSE(opened.keptAside);
      EXPECT_EQ(recovered, opened.saved);
      EXPECT_EQ(entries.size(), bench::StoreEntries(opened.published).size());
      if (run.status == 1) {
        EXPECT_EQ(static_cast<long>(entries.size()), KeptInReport(run.output));
      }
    }
    EXPECT_GE(static_cast<double>(cameBack), 0.999 * static_cast<double>(untouched))
        << bench::DamageModelName(model);
  }
}

// Damage to the skeleton alone costs no entry: the declaration, the root and
// the containers are made anew as the module makes them, and the entries
// stay in the containers they were in.
TEST(RecoverTest, DamagedSkeletonIsMadeAnewAroundEveryEntry) {
  test::ScopedWorkingDirectory directory;
  struct Case {
    std::string from;
    std::string to;
    std::string told;
  };
  const Case cases[] = {
      {"<?xml ?>\n", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?x>\n",
       "made anew: the declaration is the module's own"},
      {"<Kalmo Delta=\"0\">\n", "<Kal=o Delta=\"0\">\n", "made anew: the root's start tag"},
      {"    <Views ID=\"720896\">\n", "    <Vi\"ws ID=\"720896\">\n",
       "made anew: the Views container's start tag is damaged or lost"},
      {"    </Groups>\n    <Views ID=\"720896\">\n", "",
       "made anew: the Views container's start tag is damaged or lost"},
      {"    </ApplicationLayouts>\n</Kalmo>\n", "    </ApplicationLayouts>\n",
       "made anew: the file ends before the root's end tag"},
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
    EXPECT_EQ(Original(), test::ReadFile("out.xml")) << run.output;
  }
}

// The report names the container, the entry and its bytes in the damaged
// file; a block written twice keeps its first copy and says so.
TEST(RecoverTest, ReportNamesWhatWasLeftOutAndWhy) {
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
  EXPECT_TRUE(Has(run.output, "  Groups: Group " + name.substr(0, name.find('"', 6) + 1) +
                                  ", bytes " + std::to_string(group->begin) + "-" +
                                  std::to_string(group->end) + " "))
      << run.output;
  EXPECT_TRUE(Has(run.output, "left out: 1 parts")) << run.output;
  EXPECT_TRUE(Has(run.output, "does not parse")) << run.output;

  const bench::DamagedCopy twice = bench::Damage(Original(), DamageModel::RepeatedBlock, 3);
  test::WriteFile("twice.xml", twice.bytes);
  run = Recover("twice.xml --output twice.out");
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Has(run.output, "(a block written twice); the first is kept")) << run.output;
  // The copies are left out; only the entry the seam runs through may read
  // as an altered one.
  EXPECT_LE(
      bench::ScoreRecovery(OriginalEntries(), twice, test::ReadFile("twice.out")).notInOriginal,
      1u)
      << run.output;
}

// A whole store file is written as the module's next save would write it,
// with nothing left out.
TEST(RecoverTest, WholeStoreComesBackAsItIs) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("whole.xml", Original());
  const test::Emulated run = Recover("whole.xml --output=out.xml");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_TRUE(Has(run.output, "nothing left out")) << run.output;
  EXPECT_EQ(Original(), test::ReadFile("out.xml"));
}

// An existing output is replaced only with --force, and never when it is
// the damaged file itself.
TEST(RecoverTest, NeverWritesOverAnExistingFileUnlessForced) {
  test::ScopedWorkingDirectory directory;
  const std::string damaged = Original().substr(0, Original().size() / 2);
  test::WriteFile("damaged.xml", damaged);
  test::WriteFile("out.xml", "keep me");
  test::Emulated run = Recover("damaged.xml --output=out.xml");
  EXPECT_EQ(2, run.status);
  EXPECT_TRUE(Has(run.output, "out.xml: exists: give --force to replace it")) << run.output;
  EXPECT_EQ("keep me", test::ReadFile("out.xml"));

  run = Recover("damaged.xml --output=out.xml --force");
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_FALSE(OpenAsStoreFile(test::ReadFile("out.xml")).keptAside);

  ASSERT_EQ(0, symlink("damaged.xml", "link.xml"));
  for (const char* output : {"damaged.xml", "link.xml", "./damaged.xml"}) {
    run = Recover(std::string("damaged.xml --force --output=") + output);
    EXPECT_EQ(2, run.status) << output;
    EXPECT_TRUE(Has(run.output, "is damaged.xml itself")) << run.output;
  }
  EXPECT_EQ(damaged, test::ReadFile("damaged.xml"));
}

TEST(RecoverTest, UsageErrorsAreOneLinePointingToHelp) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("damaged.xml", "<Kalmo");
  struct Case {
    std::string arguments;
    std::string message;
    bool usage;
  };
  for (const Case& c : {Case{"", "recover needs exactly one DAMAGED file", true},
                        Case{"damaged.xml", "recover needs --output=FILE", true},
                        Case{"a.xml b.xml -o out.xml", "recover needs exactly one DAMAGED", true},
                        Case{"damaged.xml --output", "'--output' needs a value", true},
                        Case{"damaged.xml -o out.xml --frobnicate", "unknown option '--frobnicate'",
                             true},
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
