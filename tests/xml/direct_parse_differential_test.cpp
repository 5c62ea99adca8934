// The direct build against the library's own parser: for every text it
// either declines, leaving the document as it was, or gives exactly the
// library's outcome (tree with rows and columns, error state, returned
// pointer, the document's own location). It must also take the documents
// the system itself reads and writes: generated stores, their printed forms
// and the example deltas.
#include "xml/markup_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store_generator.h"
#include "xml/installed_xml_files.h"
#include "xml/library_oracle.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// The document's own state beside the outcome: what Parse sets on it.
std::string DocumentState(const TiXmlDocument& document) {
  // Row and Column tell where the document node itself lies, not where an error was found; Record
  // takes the error's place separately.
  return "error " + std::to_string(document.Error()) + " [" + document.ErrorDesc() + "] at " +
         std::to_string(document.Row()) + ":" + std::to_string(document.Column());
}

// One parse in a form two parsers can be compared by. Equality needs both halves, and Describe
// prints both when a comparison fails.
struct Outcome {
  test::ParseOutcome parse;
  std::string state;
  bool operator==(const Outcome& other) const {
    return parse == other.parse && state == other.state;
  }
  std::string Describe() const { return state + "; " + parse.Describe(); }
};

// The text must be the very buffer that was parsed, because end points into it: LibraryParse
// passes its padded copy, DirectParse the original.
Outcome Record(const TiXmlDocument& document, const char* end, const char* text) {
  Outcome outcome;
  outcome.parse.tree = test::DumpTree(document);
  // Library ids from the allocation row on are one lower than the system's, so they are mapped
  // first; 0 is the row for no error.
  outcome.parse.errorId = document.Error() ? xml::MapLibraryError(document.ErrorId()) : 0;
  outcome.parse.errorRow = document.ErrorRow();
  outcome.parse.errorColumn = document.ErrorCol();
  // Pointers into two buffers cannot be compared, offsets can. A null end becomes -1, which keeps
  // it apart from a parse that ended at offset 0.
  outcome.parse.end = end == nullptr ? -1 : static_cast<long>(end - text);
  outcome.state = DocumentState(document);
  return outcome;
}

// The library's own parse, from a copy followed by zero bytes (it may step
// past the terminator in UTF-8).
Outcome LibraryParse(const std::string& text, TiXmlEncoding encoding, int tabSize) {
  std::string padded = text;
  // The text still ends at its first zero byte, so the padding changes which bytes may be touched,
  // not what is parsed.
  padded.append(8, '\0');
  TiXmlDocument document;
  document.SetTabSize(tabSize);
  const char* end = document.Parse(padded.c_str(), nullptr, encoding);
  return Record(document, end, padded.c_str());
}

// The direct build into a fresh document, or nothing when it declined; a
// decline must leave the document as it was.
bool DirectParse(const std::string& text, TiXmlEncoding encoding, int tabSize, Outcome* outcome) {
  TiXmlDocument document;
  document.SetTabSize(tabSize);
  // An earlier error, which a decline keeps and an accepted text clears.
  document.Parse("", nullptr, encoding);
  // The empty text has left the document-empty error and no children, so a decline that resets the
  // document shows up as a difference from this state.
  const std::string before = DocumentState(document);
  // SmallCases builds its edge cases from these same two limits, so a text at a limit and one just
  // over it fall on either side of the decision.
  const xml::TextReading result = xml::WalkText(&document, text.c_str(), encoding,
                                                xml::MaxParseDepth, xml::MaxAttributesPerElement);
  // On a decline the outcome is not written, so the caller must not read it. The checks are EXPECT
  // because ASSERT returns without a value, which a function returning bool does not allow.
  if (!result.built) {
    EXPECT_TRUE(document.NoChildren()) << test::Printable(text);
    EXPECT_EQ(before, DocumentState(document)) << test::Printable(text);
    return false;
  }
  *outcome = Record(document, result.end, text.c_str());
  return true;
}

// Declined, or the library's outcome; returns whether it was accepted.
bool AgreesOrDeclines(const std::string& text, TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN,
                      int tabSize = 4) {
  Outcome direct;
  // Nothing is compared after a decline; the checks inside DirectParse are all that such a text
  // gets.
  if (!DirectParse(text, encoding, tabSize, &direct)) return false;
  const Outcome library = LibraryParse(text, encoding, tabSize);
  EXPECT_EQ(library, direct) << test::Printable(text) << "\nlibrary: " << library.Describe()
                             << "\ndirect: " << direct.Describe();
  // True even after a mismatch, which has already failed the test: the result says that the text
  // was taken, not that the outcomes were equal.
  return true;
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Opens e the given number of times, puts the inner text in, and closes them all. With
// MaxParseDepth levels a text inside still fits, while an element or a comment is one level too
// deep.
std::string Nested(int levels, const std::string& inner) {
  return Repeat("<e>", levels) + inner + Repeat("</e>", levels);
}

// The names are numbered to stay distinct, since a repeated one is declined for its own sake and
// would hide the count being tested. A count of 2 gives n0="0" and n1="1".
std::string WithAttributes(int count) {
  std::string tag = "<a";
  for (int i = 0; i < count; ++i)
    tag += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return tag + "/>";
}

struct SmallCase {
  const char* what;
  std::string text;
  bool accepted;  // with white space condensed, as the library starts
};

// A false in the last column means that the direct build must decline, not that the library
// rejects the text: CDATA, for one, is markup TinyXML parses.
std::vector<SmallCase> SmallCases() {
  // Put before rows that need UTF-8, which TinyXML takes from the declaration when the encoding is
  // given as unknown. A reference to character E9 (hex) then becomes the bytes C3 A9 instead of
  // the single byte E9.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return {
      {"named references", "<a v=\"&lt;&amp;&gt;&quot;&apos;\">x &amp; y &lt;z&gt;</a>", true},
      {"character references", "<a v=\"&#65;&#x42;&#xe9;&#xFF;\">&#169;&#233;&#10;</a>", true},
      {"references in UTF-8",
       declaration + "<a v=\"&#xE9;&#x3a9;&#x1F600;&#x10FFFF;\">&#x7FF;&#x800;&#x20AC;</a>", true},
      {"reference to character 0", "<a>&#0;</a>", false},
      {"reference without digits", "<a>&#x;</a>", false},
      {"reference with capital X", "<a>&#X41;</a>", false},
      {"reference beyond the characters", declaration + "<a>&#x110000;</a>", false},
      {"reference without semicolon", "<a>&#65 x;</a>", false},
      {"references with leading zeros", "<a v=\"&#x0000000041;\">&#00000000066;</a>", true},
      {"reference read back from a later x", "<a>&#x1x42;</a>", false},
      {"reference whose code wraps in the library", "<a>&#x100000041;</a>", false},
      {"bare ampersand", "<a>AT&T</a>", false},
      {"white space runs", "<a>  one \t two\r\n\n three  </a>", true},
      {"tabs move the columns", "<a>\n\t<b\tc='1'\t\td=\"2\"/>\t\t<c/>\n</a>", true},
      {"CR LF and LF CR line ends", "<a>\r\n<b/>\n\r<c/>\r\r<d/>\n\n<e/></a>", true},
      {"multi-byte UTF-8 moves the columns",
       declaration + "<a n=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9t\xC3\xA9 <b "
                     "c='\xE2\x82\xAC'/></a>",
       true},
      {"multi-byte in single-byte reading", "<a n=\"\xC3\xA9\">\xE2\x82\xAC<b/></a>", true},
      {"lead byte swallowing a quote", declaration + "<a n=\"\xC3\"\"/>", true},
      {"lead byte swallowing a bracket", declaration + "<a>\xC3<b/></a>", true},
      {"UTF-8 sequence cut short by the end", declaration + "<a>\xE2\x82", false},
      {"single quotes", "<a b='x\"y' c=\"x'y\"/>", true},
      {"empty elements", "<a/><b></b><c />", true},
      {"empty texts and white space only", "<a> </a><b>\n\t</b><c>&#32;</c>", true},
      {"comments between elements", "<!--top--><a><!-- in --><b/><!--x-->t<!----></a><!--end-->",
       true},
      {"comment that never ends", "<a/><!-- open", false},
      {"declaration variants",
       "<?xml version='1.0' standalone='yes'?><?xml  encoding=\"ISO-8859-1\" ?><a/>", true},
      {"declaration with other words", "<?xml version=\"1.0\" other ?>\n<a/>", true},
      {"declaration in capitals", "<?XML version=\"1.0\"?><a/>", false},
      {"declaration inside an element", "<a><?xml version=\"1.0\"?></a>", false},
      {"legacy encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"\xE9\">&#xE9;</a>",
       true},
      {"attributes without white space between", "<a b=\"1\"c=\"2\"/>", true},
      {"white space around = and in end tags", "<a b = \"1\" ></a ><c\n/>", true},
      {"text after the last node", "<a/>tail", false},
      {"white space after the last node", "<a/>\n\n", true},
      {"several top-level elements", "<a/>\n<b>t</b>", true},
      {"duplicate attribute", "<a b=\"1\" b=\"2\"/>", false},
      {"unquoted attribute value", "<a b=1/>", false},
      {"end tag of another name", "<a></ab>", false},
      {"end tag missing", "<a><b></b>", false},
      {"byte order mark", "\xEF\xBB\xBF<a/>", false},
      {"DOCTYPE", "<!DOCTYPE a><a/>", false},
      {"CDATA", "<a><![CDATA[x]]></a>", false},
      {"unknown markup", "<a><?pi x?></a>", false},
      {"empty text", "", false},
      {"white space alone", " \n ", false},
      {"deep but within the limit", Nested(xml::MaxParseDepth, "text"), true},
      {"element beyond the depth limit", Nested(xml::MaxParseDepth, "<f/>"), false},
      {"comment beyond the depth limit", Nested(xml::MaxParseDepth, "<!--c-->"), false},
      {"attributes at the limit", WithAttributes(xml::MaxAttributesPerElement), true},
      {"attributes over the limit", WithAttributes(xml::MaxAttributesPerElement + 1), false},
  };
}

// Each row is parsed seven ways: once with the defaults, with three other tab sizes, with two
// given encodings, and with white space kept. The accepted column is checked on the first and
// last; the others need only agree or decline.
TEST(DirectParseDifferentialTest, SmallCasesAgreeWithTheLibraryOrDecline) {
  for (const SmallCase& c : SmallCases()) {
    EXPECT_EQ(c.accepted, AgreesOrDeclines(c.text)) << c.what;
    // Every tab size the cursor knows (0 turns it off), and UTF-8 given.
    for (const int tabSize : {0, 1, 8}) AgreesOrDeclines(c.text, TIXML_ENCODING_UNKNOWN, tabSize);
    // The result is ignored here because the accepted column speaks of the unknown encoding, where
    // the text's own declaration may decide.
    AgreesOrDeclines(c.text, TIXML_ENCODING_UTF8);
    AgreesOrDeclines(c.text, TIXML_ENCODING_LEGACY);
    // White space kept: where the library keeps it, text starts earlier.
    const test::ScopedCondensing keep(false);
    // Nothing that expects condensed white space may follow in this row, because keep lives until
    // the end of the loop body.
    EXPECT_EQ(c.accepted, AgreesOrDeclines(c.text)) << c.what << ", white space kept";
  }
}

// Here a decline is a failure too, unlike in the small cases, since these are the forms the system
// itself writes and reads back.
TEST(DirectParseDifferentialTest, GeneratedStoresAndTheirPrintsAreTakenAsTheLibraryTakesThem) {
  for (const generator::StoreShape shape :
       {generator::StoreShape{1, 1}, generator::StoreShape{200, 7}, generator::StoreShape{2000, 3}}) {
    const std::string generated = generator::GenerateStoreText(shape);
    xml::Document document;
    ASSERT_TRUE(xml::ParseText(document, generated.c_str())) << document.ErrorDesc();
    // The compact and indented prints lay out one document differently, so the rows and columns
    // that must match differ as well.
    for (const std::string& text :
         {generated, xml::CompactText(document), xml::IndentedText(document)}) {
      EXPECT_TRUE(AgreesOrDeclines(text)) << shape.entries << " entries";
      const test::ScopedCondensing keep(false);
      EXPECT_TRUE(AgreesOrDeclines(text)) << shape.entries << " entries, white space kept";
    }
  }
}

TEST(DirectParseDifferentialTest, ExampleDeltasAndStoreAreTakenAsTheLibraryTakesThem) {
  const fs::path examples = fs::path(AMBREL_SOURCE_DIR) / "examples";
  // Added by hand because directory_iterator does not descend into subdirectories, so the loop
  // below would not reach it.
  std::vector<fs::path> files = {examples / "expected" / "ambrel.xml"};
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  // Keeps the test from passing on a nearly empty directory. More than 10 files, one of them the
  // expected store, means at least 10 found by the loop.
  ASSERT_GT(files.size(), 10u);
  for (const fs::path& path : files) {
    EXPECT_TRUE(AgreesOrDeclines(test::ReadBytes(path))) << path;
  }
}

TEST(DirectParseDifferentialTest, RealXmlFilesAgreeWithTheLibraryOrDecline) {
  const test::RealXmlFiles real = test::RealXml();
  ASSERT_GT(real.fromCorpus, 0u) << test::MissingCorpus();
  int accepted = 0;
  for (size_t i = 0; i < real.files.size(); ++i) {
    const fs::path& path = real.files[i];
    const std::string text = test::ReadBytes(path);
    bool taken = false;
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8}) {
      taken |= AgreesOrDeclines(text, encoding);
      const test::ScopedCondensing keep(false);
      AgreesOrDeclines(text, encoding);
    }
    if (i < real.fromCorpus) accepted += taken;
    // The system's own text path, which tries the direct build first.
    const test::ParseOutcome expected = test::ExpectedOutcome(text);
    const test::ParseOutcome actual = test::LayerOutcome(text);
    ASSERT_EQ(expected, actual) << path << "\nexpected: " << expected.Describe()
                                << "\nactual: " << actual.Describe();
  }
  std::printf("direct build took %d of the corpus's %zu XML files (and %zu installed ones checked)\n",
              accepted, real.fromCorpus, real.files.size() - real.fromCorpus);
  RecordProperty("files", static_cast<int>(real.files.size()));
  RecordProperty("accepted", accepted);
  // Most of the corpus's cases carry a DOCTYPE, which the direct build
  // declines; it takes 559 of its 3,075 files, those of plain elements,
  // attributes and text. Declining many of those would lose the fast path.
  EXPECT_GE(accepted, 500);
}

}  // namespace
}  // namespace ambrel
