// Texts the library reads whole and without an error that still lose what
// they hold: a comment left open until a later comment's "-->" closes it, a
// CDATA section outside the root or left open until a later "]]>", and an
// entry whose "<" was changed, which reads as text in its container. Through
// the built module, on a generated store of thousands of entries: such a
// store file is kept aside byte for byte and the fresh store published, and
// such a delta is answered -1 with nothing sent and the store file unchanged.
// A store file the module wrote may hold any of these inside an entry (an
// entry's content is a delta's, as it came), and still loads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_double.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "module/support/damaged_store.h"
#include "store_generator.h"
#include "support/loaded_module.h"

namespace ambrel {
namespace {

using test::Damage;
using test::FileSet;
using test::kStore;
using test::kUnreadable;

constexpr uint32_t kEntries = 2000;

// text with insert placed before the first occurrence of marker at or after
// from.
std::string InsertBefore(const std::string& text, const std::string& marker,
                         const std::string& insert, size_t from = 0) {
  const size_t at = text.find(marker, from);
  EXPECT_NE(std::string::npos, at) << "no " << marker << " in the text";
  std::string out = text;
  return out.insert(at == std::string::npos ? out.size() : at, insert);
}

// The position of the n-th (from 1) occurrence of marker after from.
size_t Nth(const std::string& text, const std::string& marker, int n, size_t from = 0) {
  size_t at = from;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find(marker, i == 0 ? at : at + 1);
  }
  EXPECT_NE(std::string::npos, at) << "no " << n << "-th " << marker;
  return at;
}

// Copies of a store file (its first line its declaration, one entry to a
// line) that lose part of it as they read.
std::vector<Damage> SwallowedStores(const std::string& file) {
  const std::string declaration = file.substr(0, file.find('\n') + 1);
  const std::string body = file.substr(declaration.size());
  const size_t tracking = file.find("    <SuspectTracking");
  const size_t entry = Nth(file, "        <Entry ", 2, tracking);
  std::string changedByte = file;
  changedByte[entry + 8] = '=';
  return {
      {"comment opened after the declaration, closed after the root",
       declaration + "<!-- a\n" + body + "<!-- b -->\n"},
      {"comment opened in the root before Layouts, closed by a later comment",
       InsertBefore(InsertBefore(file, "    <Layouts", "<!-- a\n"), "    <ApplicationLayouts",
                    "    <!-- b -->\n")},
      {"CDATA opened before the root, closed before WebViews",
       declaration + "<![CDATA[ a\n" + InsertBefore(body, "    <WebViews", "]]>\n")},
      {"comment opened before the root, closed inside it",
       declaration + "<!-- a\n" + InsertBefore(body, "    <Associations", "    <!-- b -->\n")},
      {"CDATA opened in SuspectTracking, closed by a later CDATA section",
       InsertBefore(InsertBefore(file, "        <Entry ", "<![CDATA[ a\n", tracking),
                    "    </SuspectTracking>", "<![CDATA[ b ]]>\n")},
      {"the < of an entry in SuspectTracking changed into =", changedByte},
      {"text in the root after its first container",
       InsertBefore(file, "    <Views", "    =Layouts ID=\"720896\" />\n")},
  };
}

// Copies of a delta (one line, a declaration first) that lose part of it as
// they read.
std::vector<Damage> SwallowedDeltas(const std::string& delta) {
  const std::string declaration = "<?xml ?>";
  const std::string body = delta.substr(declaration.size());
  const size_t tracking = delta.find("<SuspectTracking");
  const size_t entry = Nth(delta, "<Entry ", 2, tracking);
  std::string changedByte = delta;
  changedByte[entry] = '=';
  const size_t group = delta.find("<Group ");
  return {
      {"comment opened before the root, closed after it",
       declaration + "<!-- a" + body + "<!-- b -->"},
      {"comment in the root holding the SuspectTracking container",
       InsertBefore(InsertBefore(delta, "<SuspectTracking", "<!-- a "), "<Associations",
                    "<!-- b -->")},
      {"comment in SuspectTracking holding an entry",
       InsertBefore(InsertBefore(delta, "<Entry ", "<!-- a ", entry), "<Entry ", "<!-- b -->",
                    entry + 10)},
      {"CDATA opened before the root, closed by a later ]]>",
       declaration + "<![CDATA[ a" + InsertBefore(body, "<Alert ", "]]>")},
      {"the < of an entry in SuspectTracking changed into =", changedByte},
      {"comment holding <!-- inside a group",
       InsertBefore(delta, "<Member ", "<!-- a <!-- b -->", group)},
      {"CDATA holding <![CDATA[ inside a group",
       InsertBefore(delta, "<Member ", "<![CDATA[ a <![CDATA[ b ]]>", group)},
      {"text in the root after its first container",
       InsertBefore(delta, "<SuspectTracking", "=Views ID=\"720896\" />")},
  };
}

class SwallowedMarkupTest : public ::testing::Test {
 protected:
  // The store file the module writes for a generated store.
  static std::string StoreFile() { return test::ModuleWrittenStoreFile({kEntries, 3}); }
};

TEST_F(SwallowedMarkupTest, StoreFilesThatSwallowPartsAreKeptAsideAndTheFreshStorePublished) {
  ASSERT_GT(StoreFile().size(), 1000000u);
  for (const Damage& damage : SwallowedStores(StoreFile())) {
    EXPECT_EQ("", test::KeptAsideForAFreshStore(damage)) << damage.name;
  }
}

TEST_F(SwallowedMarkupTest, DeltasThatSwallowPartsAreRefusedAndChangeNothing) {
  generator::DeltaShape shape;
  shape.store = {kEntries, 3};
  shape.entries = 60;
  shape.allSections = true;
  shape.groups = 10;
  const std::string delta = generator::GenerateDeltaText(shape);
  ASSERT_EQ(0u, delta.rfind("<?xml ?>", 0)) << "the generated delta begins with its declaration";

  test::PlatformTestDisk disk;
  disk.Put(kStore, StoreFile());
  const std::unique_ptr<host_double::LoadedModule> module = test::LoadedWithRecordingHost();
  ASSERT_NE(nullptr, module);
  ASSERT_EQ(0, host_double::CallOpen(*module));
  const FileSet opened = disk.Files();
  for (const Damage& damage : SwallowedDeltas(delta)) {
    EXPECT_EQ("", test::RefusedWithNothingChanged(*module, disk, damage)) << damage.name;
  }
  // The same delta undamaged is merged.
  EXPECT_EQ(0, host_double::CallIoctl(*module, 2, delta));
  EXPECT_EQ(1u, host_double::ReceivedMessages().size());
  EXPECT_FALSE(opened == disk.Files());
}

// What an earlier module took in from deltas inside an entry stays its own:
// the store file loads and is published as it was.
TEST_F(SwallowedMarkupTest, StoreFilesHoldingThemInsideAnEntryLoad) {
  const size_t group = StoreFile().find("        <Group ");
  const size_t member = StoreFile().find("            <Member ", group);
  for (const std::string& inside :
       {std::string("<!-- a <!-- b -->"), std::string("<![CDATA[ a <![CDATA[ b ]]>"),
        std::string("=Member Name=\"text\" />")}) {
    std::string file = StoreFile();
    file.insert(member, "            " + inside + "\n");
    test::PlatformTestDisk disk;
    disk.Put(kStore, file);
    const std::unique_ptr<host_double::LoadedModule> module = test::LoadedWithRecordingHost();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(0, host_double::CallOpen(*module)) << inside;
    const FileSet files = disk.Files();
    EXPECT_EQ(0u, files.count(kUnreadable)) << inside << ": kept aside";
    ASSERT_EQ(2u, host_double::ReceivedMessages().size()) << inside;
    EXPECT_NE(std::string::npos,
              host_double::ReceivedMessages().back().text.find(inside.substr(0, 12)))
        << inside << ": published";
  }
}

}  // namespace
}  // namespace ambrel
