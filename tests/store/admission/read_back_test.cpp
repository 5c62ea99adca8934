// Input the store's printed forms could not carry back, found by fuzzing: a
// delta that is not UTF-8 (a Latin-1 "é" before a quote swallows the quote
// when the UTF-8 store file is read), a declaration holding a double quote
// (written between double quotes as it is, it ends early and takes the rest
// of the store with it), a name beginning with a byte order mark (skipped in
// front of the name when the store file is read, so the end tag no longer
// matches), and a CR in a delta's comment (printed as it is, read back from
// the store file as LF). Merged or loaded, each left a store file that
// no longer loads, or loads as another store. The checks themselves, then the
// module refusing such deltas and keeping such store files aside.
#include "store/admission/read_back.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "host_double.h"
#include "hostile/support/fresh_open.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/document.h"

namespace ambrel {
namespace {

struct Utf8Case {
  const char* what;
  std::string bytes;
  bool utf8;
};

TEST(ReadBackTest, Utf8IsTheWellFormedKindOnly) {
  const std::vector<Utf8Case> cases = {
      {"empty", "", true},
      {"ASCII", "<Group Name=\"Lobby\" />", true},
      {"two-byte e acute", "Caf\xC3\xA9", true},
      {"three-byte euro sign", "\xE2\x82\xAC", true},
      {"four-byte emoji", "\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"Latin-1 e acute before a quote", "Caf\xE9\"", false},
      {"Latin-1 e acute at the end", "Caf\xE9", false},
      {"lead byte cut short", "\xE2\x82", false},
      {"continuation byte alone", "\x80", false},
      {"overlong two-byte NUL", "\xC0\x80", false},
      {"overlong three-byte slash", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"no lead byte of UTF-8", "\xFF", false},
  };
  for (const Utf8Case& row : cases) {
    EXPECT_EQ(row.utf8, admission::IsUtf8(row.bytes.data(), row.bytes.size())) << row.what;
  }
}

struct DeclarationCase {
  const char* what;
  const char* text;
  bool printsBack;
  bool readAsUtf8;
};

TEST(ReadBackTest, DeclarationsPrintBackWithoutQuotesOrAmpersands) {
  const std::vector<DeclarationCase> cases = {
      {"no declaration", "<a/>", true, false},
      {"ordinary declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true, true},
      {"empty declaration", "<?xml ?><a/>", true, true},
      {"Latin-1 declaration", "<?xml encoding='ISO-8859-1'?><a/>", true, false},
      {"encoding that begins with UTF-8", "<?xml encoding='utf-8 (or so)'?><a/>", true, true},
      {"double quote in the version", "<?xml version='\"1.0'?><a/>", false, true},
      {"ampersand in the encoding", "<?xml encoding='UTF-8&amp;amp;'?><a/>", false, true},
      {"double quote in a declaration below the root", "<a><b><?xml standalone='\"yes'?></b></a>",
       false, false},
      {"quotes in text and attributes only", "<a b='\"&amp;'>\"&amp;</a>", true, false},
  };
  for (const DeclarationCase& row : cases) {
    xml::Document document;
    ASSERT_TRUE(xml::ParseText(document, row.text)) << row.what;
    EXPECT_EQ(row.printsBack, admission::DeclarationsPrintBack(document)) << row.what;
    EXPECT_EQ(row.readAsUtf8, admission::ReadAsUtf8(row.text, document)) << row.what;
  }
  xml::Document marked;
  ASSERT_TRUE(xml::ParseText(marked, "\xEF\xBB\xBF<a/>"));
  EXPECT_TRUE(admission::ReadAsUtf8("\xEF\xBB\xBF<a/>", marked)) << "byte order mark";
}

struct NameCase {
  const char* what;
  const char* text;
  bool readsBack;
};

TEST(ReadBackTest, NamesReadBackWithoutALeadingSkippedMark) {
  const std::vector<NameCase> cases = {
      {"plain names", "<a b='1'><c /></a>", true},
      {"element name after a byte order mark",
       "<\xEF\xBB\xBF"
       "a />",
       false},
      {"attribute name after U+FFFE",
       "<a \xEF\xBF\xBE"
       "b='1' />",
       false},
      {"attribute name after U+FFFF",
       "<a \xEF\xBF\xBF"
       "b='1' />",
       false},
      {"deep element with an end tag",
       "<a><b><\xEF\xBB\xBF"
       "c>t</\xEF\xBB\xBF"
       "c></b></a>",
       false},
      {"the mark inside a name",
       "<a b\xEF\xBB\xBF"
       "c='1' />",
       true},
      {"the mark in text and values",
       "<a b='\xEF\xBB\xBF'>\xEF\xBB\xBF"
       "t</a>",
       true},
  };
  for (const NameCase& row : cases) {
    xml::Document document;
    ASSERT_TRUE(xml::ParseText(document, row.text)) << row.what;
    EXPECT_EQ(row.readsBack, admission::NamesReadBackAsUtf8(document)) << row.what;
  }
}

// The module as the host drives it, in a fresh working directory.
class UnwritableInputTest : public ::testing::Test {
 protected:
  int32_t OpenStore() { return module_.Open(); }
  int32_t SendDelta(const std::string& text) { return module_.Merge(text); }

  static std::string Messages() {
    std::string all;
    for (const host_double::ReceivedMessage& message : host_double::ReceivedMessages())
      all += message.text;
    return all;
  }

  test::ScopedWorkingDirectory directory_;
  test::TestModule module_;
};

struct DeltaCase {
  const char* what;
  std::string delta;
  int32_t result;
  const char* published;  // in the publication, or null when nothing may be sent
};

TEST_F(UnwritableInputTest, DeltasTheStoreFileCouldNotCarryAreRefused) {
  ASSERT_EQ(0, OpenStore());
  const std::string open = test::ReadFile("ambrel.xml");
  const std::string groups = "<Kalmo Delta=\"1\"><Groups ID=\"720896\">";
  const std::string end = "</Groups></Kalmo>";
  const std::vector<DeltaCase> cases = {
      {"Latin-1 e acute in a name",
       groups + "<Group Name=\"Caf\xE9\"><Camera ID=\"1\" /></Group>" + end, -1, nullptr},
      {"Latin-1 byte after a declared encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + groups +
           "<Group Name=\"A\">Gr\xFC\xDF"
           "e</Group>" +
           end,
       -1, nullptr},
      {"declaration with a double quote inside a group",
       groups +
           "<Group Name=\"Lobby\"><?xml version='1.0\" standalone=\"yes'?><Camera ID=\"5\" />"
           "</Group>" +
           end,
       -1, nullptr},
      {"element name beginning with a byte order mark",
       groups +
           "<Group Name=\"A\"><\xEF\xBB\xBF"
           "Camera>5</\xEF\xBB\xBF"
           "Camera></Group>" +
           end,
       -1, nullptr},
      {"Latin-1 byte in a document that is no delta",
       "<Kalmo><Groups ID=\"720896\"><Group Name=\"Caf\xE9\"><X /></Group></Groups></Kalmo>", 0,
       nullptr},
      {"the same name in UTF-8",
       groups + "<Group Name=\"Caf\xC3\xA9\"><Camera ID=\"1\" /></Group>" + end, 0,
       "<Group Name=\"Caf\xC3\xA9\"><Camera ID=\"1\" /></Group>"},
      // Comments and CDATA are printed as they are; the store file's load
      // would turn a CR kept in them into LF, so the delta is read that way.
      {"CR LF in a comment and a lone CR in CDATA",
       groups + "<Group Name=\"Lobby\"><!-- first line\r\nsecond line --><![CDATA[a\rb]]></Group>" +
           end,
       0, "<Group Name=\"Lobby\"><!-- first line\nsecond line --><![CDATA[a\nb]]></Group>"},
  };
  for (const DeltaCase& row : cases) {
    const std::string before = test::ReadFile("ambrel.xml");
    host_double::ReceivedMessages().clear();
    EXPECT_EQ(row.result, SendDelta(row.delta)) << row.what;
    if (row.published == nullptr) {
      EXPECT_TRUE(host_double::ReceivedMessages().empty()) << row.what;
      EXPECT_EQ(before, test::ReadFile("ambrel.xml")) << row.what;
    } else {
      EXPECT_NE(std::string::npos, Messages().find(row.published)) << row.what;
    }
  }
  // What was published loads again at the next open, as it was sent.
  const std::string published = host_double::ReceivedMessages().back().text;
  host_double::ReceivedMessages().clear();
  ASSERT_EQ(0, OpenStore());
  EXPECT_EQ(published, host_double::ReceivedMessages().back().text);
  EXPECT_NE(open, test::ReadFile("ambrel.xml"));
}

struct StoreFileCase {
  const char* what;
  std::string file;
  bool keptAside;
};

TEST_F(UnwritableInputTest, StoreFilesTheNextSaveCouldNotWriteBackAreKeptAside) {
  // The parser reads a Latin-1 "é" in UTF-8 as the start of three bytes; here
  // it swallows nothing that matters, so the text parses.
  const std::string store =
      "<Kalmo Delta=\"0\"><Alerts ID=\"720896\"><Alert ID=\"7\">Caf\xE9 au lait</Alert>"
      "</Alerts></Kalmo>";
  const std::vector<StoreFileCase> cases = {
      {"declaration with a double quote",
       "<?xml version='\"1.0'?>\n<Kalmo><Alerts><Alert ID=\"7\">Caf</Alert></Alerts></Kalmo>",
       true},
      // The direct build takes declarations at the top level only; a text
      // with one below the root goes to the library, whose tree is searched
      // whole.
      {"second declaration with an ampersand",
       "<?xml ?>\n<?xml encoding='UTF-8&amp;amp;'?>\n<Kalmo><Alerts><Alert ID=\"7\">Caf</Alert>"
       "</Alerts></Kalmo>",
       true},
      {"declaration below the root with a double quote",
       "<?xml ?>\n<Kalmo><Alerts><?xml standalone='\"yes'?><Alert ID=\"7\">Caf</Alert></Alerts>"
       "</Kalmo>",
       true},
      {"read as UTF-8 and not UTF-8", "<?xml ?>" + store, true},
      {"read as UTF-8 after a byte order mark, not UTF-8", "\xEF\xBB\xBF" + store, true},
      {"Latin-1 in a file that declares it", "<?xml encoding=\"ISO-8859-1\"?>" + store, false},
      {"Latin-1 in a file without declaration", store, false},
  };
  for (const StoreFileCase& row : cases) {
    test::ScopedWorkingDirectory fresh;
    test::WriteFile("ambrel.xml", row.file);
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, OpenStore()) << row.what;
    const std::string publication = host_double::ReceivedMessages().back().text;
    if (row.keptAside) {
      EXPECT_EQ(row.file, test::ReadFile("ambrel.xml.unreadable")) << row.what;
      EXPECT_EQ(std::string::npos, publication.find("Caf")) << row.what;
      continue;
    }
    EXPECT_FALSE(test::FileExists("ambrel.xml.unreadable")) << row.what;
    EXPECT_NE(std::string::npos, publication.find(">Caf\xE9 au lait<")) << row.what;
    // The saved file loads back as the same store.
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, OpenStore()) << row.what;
    EXPECT_EQ(publication, host_double::ReceivedMessages().back().text) << row.what;
  }
}

// Input that the library reads in part, or that comes back from the printed
// store as something else: each delta is answered -1 with the store file
// byte-identical, each store file is kept aside with its bytes; what is
// accepted loads again in a new module and a new process as it was published,
// with nothing kept aside.
struct CarryCase {
  const char* what;
  std::string text;
  bool accepted;
  const char* published;  // for an accepted case: found in the publication
};

const std::string kSite =
    "<Kalmo><Groups ID=\"720896\"><Group Name=\"Lobby\"><Camera ID=\"1\" /></Group></Groups>"
    "<Alerts ID=\"720896\"><Alert ID=\"7\">door</Alert></Alerts></Kalmo>\n";

// A delta of one alert entry with this content.
std::string AlertDelta(const std::string& content, const std::string& prolog = "") {
  return prolog + "<Kalmo Delta=\"1\"><Alerts ID=\"720896\"><Alert ID=\"7\">" + content +
         "</Alert></Alerts></Kalmo>";
}

// A store file of the site with this content in its alert.
std::string AlertStore(const std::string& content, const std::string& prolog = "<?xml ?>\n") {
  std::string store = kSite;
  store.replace(store.find("door"), 4, content);
  return prolog + store;
}

const char* const kSubset = "<!DOCTYPE Kalmo [<!ENTITY site \"Dock Road\">]>\n";
const char* const kInstruction = "<?edited by ops > see ticket ?>\n";

void ExpectAcceptedLoadsAgain(const std::string& what) {
  const std::string published = host_double::ReceivedMessages().back().text;
  const auto files = test::FilesHere();
  EXPECT_EQ(1u, files.size()) << what;
  EXPECT_EQ(published, test::PublicationOfAFreshOpen()) << what << ": a new module";
  EXPECT_EQ(files, test::FilesHere()) << what << ": nothing kept aside or rewritten";
  EXPECT_TRUE(test::FreshProcessPublishes(published)) << what << ": a new process";
}

TEST(ReadBackThroughModuleTest, DeltasAreTakenWholeAndOnlyWhenTheyReadBack) {
  const std::vector<CarryCase> cases = {
      {"reference to e acute without declaration",
       "<Kalmo Delta=\"1\"><Groups ID=\"720896\"><Group Name=\"Caf&#233;\"><Camera ID=\"1\" />"
       "</Group></Groups></Kalmo>",
       true, "<Group Name=\"Caf\xC3\xA9\">"},
      {"reference to e acute under a Latin-1 declaration",
       AlertDelta("Caf&#xE9;", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), true,
       ">Caf\xC3\xA9<"},
      {"reference to a four-byte character", AlertDelta("&#x1F600;"), true, ">\xF0\x9F\x98\x80<"},
      {"reference to U+FFFF", AlertDelta("a&#xFFFF;"), false, nullptr},
      {"reference to U+FFFE", AlertDelta("a&#65534;"), false, nullptr},
      {"reference to a surrogate", AlertDelta("a&#xD800;"), false, nullptr},
      {"reference above U+10FFFF", AlertDelta("a&#x110000;"), false, nullptr},
      {"reference far above U+10FFFF", AlertDelta("a&#x200041;"), false, nullptr},
      {"reference to a forbidden control", AlertDelta("a&#1;"), false, nullptr},
      {"empty reference, a NUL", AlertDelta("a&#;b"), false, nullptr},
      // Printed as a reference to a character XML forbids.
      {"forbidden control as a raw byte",
       AlertDelta("a\x05"
                  "b"),
       false, nullptr},
      {"surrogate under a Latin-1 declaration",
       AlertDelta("a&#xDFFF;", "<?xml encoding=\"ISO-8859-1\"?>"), false, nullptr},
      {"reference to U+FFFF in an attribute",
       "<Kalmo Delta=\"1\"><Alerts ID=\"720896\"><Alert ID=\"7\" Note=\"&#xFFFF;\" /></Alerts>"
       "</Kalmo>",
       false, nullptr},
      {"text beginning with a byte order mark", AlertDelta("&#xFEFF;door"), false, nullptr},
      {"value beginning with U+FFFE",
       "<Kalmo Delta=\"1\"><Alerts ID=\"720896\"><Alert ID=\"7\" Note=\"&#xFFFE;x\" /></Alerts>"
       "</Kalmo>",
       false, nullptr},
      {"DOCTYPE internal subset in front", kSubset + AlertDelta("gate"), false, nullptr},
      {"instruction holding > in front", kInstruction + AlertDelta("gate"), false, nullptr},
      {"text after the root", AlertDelta("gate") + "and more", false, nullptr},
      // The library loses a bare "&" and keeps the blanks around it, which
      // the store file's load would condense into one.
      {"bare ampersand between blanks", AlertDelta("fish & chips"), false, nullptr},
      {"CR reference in text", AlertDelta("a&#13;b"), true, ">a&#x0D;b<"},
  };
  for (const CarryCase& row : cases) {
    test::ScopedWorkingDirectory directory;
    test::WriteFile("ambrel.xml", kSite);
    test::TestModule module;
    ASSERT_EQ(0, module.Open()) << row.what;
    const std::string before = test::ReadFile("ambrel.xml");
    host_double::ReceivedMessages().clear();
    const int result = module.Merge(row.text);
    if (!row.accepted) {
      EXPECT_EQ(-1, result) << row.what;
      EXPECT_TRUE(host_double::ReceivedMessages().empty()) << row.what;
      EXPECT_EQ(before, test::ReadFile("ambrel.xml")) << row.what;
      continue;
    }
    ASSERT_EQ(0, result) << row.what;
    ASSERT_EQ(1u, host_double::ReceivedMessages().size()) << row.what;
    EXPECT_NE(std::string::npos, host_double::ReceivedMessages().back().text.find(row.published))
        << row.what << ": " << host_double::ReceivedMessages().back().text;
    ExpectAcceptedLoadsAgain(row.what);
  }
}

TEST(ReadBackThroughModuleTest, StoreFilesReadInPartOrNotBackAreKeptAsideAtTheFirstOpen) {
  const std::vector<CarryCase> cases = {
      {"DOCTYPE internal subset", AlertStore("door", std::string("<?xml ?>\n") + kSubset), false,
       nullptr},
      {"instruction holding >", AlertStore("door", std::string("<?xml ?>\n") + kInstruction), false,
       nullptr},
      {"text after the root", AlertStore("door") + "left over", false, nullptr},
      {"reference to U+FFFF", AlertStore("a&#xFFFF;"), false, nullptr},
      {"reference to a surrogate without declaration", AlertStore("a&#xD800;", ""), false, nullptr},
      {"reference above U+10FFFF", AlertStore("a&#x110000;"), false, nullptr},
      {"forbidden control as a raw byte",
       AlertStore("a\x1A"
                  "b"),
       false, nullptr},
      {"text beginning with a byte order mark", AlertStore("&#xFEFF;door"), false, nullptr},
      {"reference to e acute without declaration", AlertStore("Caf&#233;", ""), true,
       ">Caf\xC3\xA9<"},
      {"a DOCTYPE without subset", AlertStore("door", "<?xml ?>\n<!DOCTYPE Kalmo>\n"), true,
       "<!DOCTYPE Kalmo>"},
      {"trailing white space", AlertStore("door") + "\n\n  \t\n", true, ">door<"},
      // Read byte by byte (not UTF-8), the name keeps its mark; the repair
      // replaces the one byte that is not UTF-8, and the saved text, read as
      // UTF-8, would lose the mark and make the element a second "Groups".
      {"repair that makes the text UTF-8",
       "<Kalmo Delta=\"\xC4\"><\xEF\xBB\xBFGroups ID=\"5\" /></Kalmo>", false, nullptr},
  };
  for (const CarryCase& row : cases) {
    test::ScopedWorkingDirectory directory;
    test::WriteFile("ambrel.xml", row.text);
    test::TestModule module;
    ASSERT_EQ(0, module.Open()) << row.what;
    const std::string publication = host_double::ReceivedMessages().back().text;
    if (!row.accepted) {
      EXPECT_EQ(row.text, test::ReadFile("ambrel.xml.unreadable")) << row.what;
      EXPECT_EQ(std::string::npos, publication.find("Lobby")) << row.what;
      continue;
    }
    EXPECT_FALSE(test::FileExists("ambrel.xml.unreadable")) << row.what;
    EXPECT_NE(std::string::npos, publication.find(row.published))
        << row.what << ": " << publication;
    ExpectAcceptedLoadsAgain(row.what);
  }
}

}  // namespace
}  // namespace ambrel
