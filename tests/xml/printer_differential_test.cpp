// The one-pass printer against the XML library's own printers, which stay
// here as the reference: the library's output operator into a string for the
// compact form and a default TiXmlPrinter for the indented form. Every byte
// must agree, for every node kind and escaping rule, for random trees, for
// generated stores and deltas, for the XML files of this source tree and for
// the XML files installed on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "host_double.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/installed_xml_files.h"
#include "xml/text_forms.h"
#include "xml/text_printer.h"

namespace ambrel::xml {
namespace {

std::string LibraryCompactText(const TiXmlNode& node) {
  std::string text;
  text << node;
  return text;
}

std::string LibraryIndentedText(const TiXmlNode& node) {
  TiXmlPrinter printer;
  node.Accept(&printer);
  return printer.Str();
}

// Bytes around offset, made readable.
std::string Excerpt(const std::string& text, size_t offset) {
  const size_t begin = offset < 40 ? 0 : offset - 40;
  return "\"" + host_double::Printable(text.substr(begin, offset + 40 - begin)) + "\"";
}

::testing::AssertionResult SameText(const char* what, const std::string& expected,
                                    const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t offset = 0;
  while (offset < expected.size() && offset < actual.size() && expected[offset] == actual[offset])
    ++offset;
  return ::testing::AssertionFailure()
         << what << " differs at byte " << offset << " (lengths " << expected.size() << " and "
         << actual.size() << ")\n  library: " << Excerpt(expected, offset)
         << "\n  ours:    " << Excerpt(actual, offset);
}

// Prints node every way the module can and compares each with the library:
// appending to a string that holds text already, both forms in one walk with
// no estimate, with a short one and with the exact one, and each form alone.
::testing::AssertionResult PrintsAsTheLibrary(const TiXmlNode& node) {
  const std::string compact = LibraryCompactText(node);
  const std::string indented = LibraryIndentedText(node);

  std::string appended = "earlier text ";
  AppendCompactText(appended, node);
  if (auto same = SameText("appended compact form", "earlier text " + compact, appended); !same)
    return same;

  const TextFormSizes estimates[] = {
      {}, {compact.size() / 2, indented.size() / 2}, {compact.size(), indented.size()}};
  for (const TextFormSizes& expected : estimates) {
    std::string ourCompact;
    std::string ourIndented;
    PrintTextForms(node, &ourCompact, &ourIndented, expected);
    if (auto same = SameText("compact form", compact, ourCompact); !same) return same;
    if (auto same = SameText("indented form", indented, ourIndented); !same) return same;
  }

  std::string indentedAlone;
  PrintTextForms(node, nullptr, &indentedAlone);
  if (auto same = SameText("indented form alone", indented, indentedAlone); !same) return same;

  if (const TiXmlDocument* document = node.ToDocument()) {
    const TextForms forms = PrintBothForms(*document);
    if (auto same = SameText("PrintBothForms compact", compact, forms.compact); !same) return same;
    if (auto same = SameText("PrintBothForms indented", indented, forms.indented); !same)
      return same;
    if (auto same = SameText("CompactText", compact, CompactText(*document)); !same) return same;
    if (auto same = SameText("IndentedText", indented, IndentedText(*document)); !same) return same;
  }
  return ::testing::AssertionSuccess();
}

// A document parsed by the library itself, whatever its errors: a tree that
// stopped at an error prints like any other.
std::unique_ptr<TiXmlDocument> LibraryParse(const std::string& text) {
  auto document = std::make_unique<TiXmlDocument>();
  document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  return document;
}

TEST(TextPrinterTest, ExampleDocumentPrintsInBothForms) {
  TiXmlDocument document;
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  auto* root = new TiXmlElement("Kalmo");
  root->SetAttribute("Delta", 0);
  auto* groups = new TiXmlElement("Groups");
  groups->SetAttribute("ID", 720896);
  root->LinkEndChild(groups);
  document.LinkEndChild(root);

  const TextForms forms = PrintBothForms(document);
  EXPECT_EQ(forms.compact, "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" /></Kalmo>");
  EXPECT_EQ(forms.indented,
            "<?xml ?>\n"
            "<Kalmo Delta=\"0\">\n"
            "    <Groups ID=\"720896\" />\n"
            "</Kalmo>\n");
}

TEST(TextPrinterTest, EveryNodeKindPrintsAsTheLibrary) {
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"declaration with all three settings",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>"},
      {"declaration with one setting", "<?xml encoding=\"ISO-8859-1\"?><a/>"},
      {"declaration with none", "<?xml ?><a/>"},
      {"element without children, with attributes", "<a x=\"1\" y=\"two\"/>"},
      {"element with only text", "<a><b>hello world</b></a>"},
      {"element with only CDATA", "<a><![CDATA[x < y & \"z\"]]></a>"},
      {"text beside elements", "<a>before<b/>after<c>inner</c></a>"},
      {"element with one child element", "<a><b><c/></b></a>"},
      {"comments at the top and inside", "<!-- top --><a><!--inner--><b/></a><!-- after -->"},
      {"other markup", "<!DOCTYPE a SYSTEM \"a.dtd\"><a><!ELEMENT b ANY></a>"},
      {"entities in text", "<a>&amp; &lt; &gt; &quot; &apos; &#x41; &#65;</a>"},
      {"value with a double quote", "<a v='say \"hi\"'/>"},
      {"value with a single quote", "<a v=\"it's\"/>"},
      {"value with both quotes", "<a v='x\"&apos;y'/>"},
      {"value with line feed and tab", "<a v=\"line&#x0A;break&#x09;tab\"/>"},
      {"value holding a character reference's text", "<a v=\"&amp;#x41;\">&amp;#x42;</a>"},
      {"non-ASCII bytes",
       "<a v=\"Gr\xC3\xB6\xC3\x9F"
       "e\">Caf\xC3\xA9</a>"},
      {"text condensed by the parser", "<a>  several   blanks\n and lines  </a>"},
      {"two roots and text after", "<a/><b>x</b>tail"},
      {"unfinished document", "<a><b x=\"1\"><c>text"},
  };
  for (const Case& row : cases) {
    const auto document = LibraryParse(row.text);
    EXPECT_TRUE(PrintsAsTheLibrary(*document)) << row.what << ": " << row.text;
  }
}

// Trees the parser never builds but the library's nodes allow: the printer
// must follow the library there too.
TEST(TextPrinterTest, TreesBuiltByHandPrintAsTheLibrary) {
  {
    TiXmlDocument document;
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "document without nodes";
  }
  {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlText("text at the top"));
    auto* cdata = new TiXmlText("cdata at the top");
    cdata->SetCDATA(true);
    document.LinkEndChild(cdata);
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "text and CDATA under the document";
  }
  {
    TiXmlDocument document;
    auto* element = new TiXmlElement("a");
    element->LinkEndChild(new TiXmlText("one"));
    element->LinkEndChild(new TiXmlText("two"));
    document.LinkEndChild(element);
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "element with two texts";
  }
  {
    TiXmlDocument document;
    auto* element = new TiXmlElement("a");
    element->SetAttribute("first", "1");
    element->SetAttribute("middle", "");
    element->SetAttribute("after", "2");
    // Named afterwards: the library refuses to add beside an unnamed one.
    element->FirstAttribute()->Next()->SetName("");
    document.LinkEndChild(element);
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "attribute with empty name and value";
  }
  {
    TiXmlDocument document;
    auto* element = new TiXmlElement(std::string("na\0me", 5));
    element->SetAttribute(std::string("at\0tr", 5), std::string("va\0lue", 6));
    element->LinkEndChild(new TiXmlText(std::string("te\0xt", 5)));
    auto* comment = new TiXmlComment();
    comment->SetValue(std::string("com\0ment", 8));
    document.LinkEndChild(element);
    document.LinkEndChild(comment);
    auto* unknown = new TiXmlUnknown();
    unknown->SetValue(std::string("!un\0known", 9));
    document.LinkEndChild(unknown);
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "values holding a NUL byte";
  }
  {
    TiXmlDocument document;
    auto* element = new TiXmlElement("");
    element->LinkEndChild(new TiXmlElement(""));
    document.LinkEndChild(element);
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", "no"));
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "empty names, declaration after the root";
  }
}

TEST(TextPrinterTest, EveryByteIsEscapedAsTheLibraryEscapesIt) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    TiXmlDocument document;
    auto* element = new TiXmlElement("a");
    element->SetAttribute(std::string("n") + c, std::string("v") + c + "w");
    element->LinkEndChild(new TiXmlText(std::string("t") + c + "u"));
    auto* sibling = new TiXmlElement("b");
    sibling->LinkEndChild(new TiXmlText(std::string(1, c)));
    sibling->LinkEndChild(new TiXmlElement("c"));
    document.LinkEndChild(element);
    document.LinkEndChild(sibling);
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << "byte " << byte;
  }
}

// Random trees of every node kind with values drawn from the bytes that
// matter to the printer.
class RandomTreeBuilder {
 public:
  explicit RandomTreeBuilder(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  std::unique_ptr<TiXmlDocument> Document() {
    auto document = std::make_unique<TiXmlDocument>();
    const uint32_t topNodes = Below(4) + 1;
    for (uint32_t i = 0; i < topNodes; ++i) document->LinkEndChild(Node(0));
    return document;
  }

 private:
  uint32_t Below(uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ % bound);
  }

  std::string Value() {
    static const char* const pieces[] = {
        "a",      "Z",   " ",    "&",    "<",     ">",       "\"",       "'",    "\n",
        "\t",     "\r",  "\x01", "\x1F", "\x7F",  "\x80",    "\xC3\xA9", "\xFF", ";",
        "&#x41;", "]]>", "--",   "?>",   "&amp;", "x=\"y\"", ""};
    std::string value;
    const uint32_t length = Below(6);
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t piece = Below(26);
      if (piece == 25) {
        value += '\0';  // a NUL byte, which only whole-string printing shows
      } else {
        value += pieces[piece];
      }
    }
    return value;
  }

  TiXmlNode* Node(int depth) {
    const uint32_t kind = depth > 8 ? 3 + Below(5) : Below(9);
    switch (kind) {
      case 0:
      case 1:
      case 2: {
        auto* element = new TiXmlElement(Below(8) == 0 ? Value() : "e" + std::to_string(Below(5)));
        const uint32_t attributes = Below(4);
        for (uint32_t i = 0; i < attributes; ++i)
          element->SetAttribute("k" + std::to_string(i), Value());
        // Awkward names are given once all are in: the library asserts that
        // no attribute is added beside one without a name.
        for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
          if (Below(5) == 0) attribute->SetName(Value());
        }
        const uint32_t children = Below(3) == 0 ? 0 : Below(4) + 1;
        for (uint32_t i = 0; i < children; ++i) element->LinkEndChild(Node(depth + 1));
        return element;
      }
      case 3:
      case 4:
        return new TiXmlText(Value());
      case 5: {
        auto* cdata = new TiXmlText(Value());
        cdata->SetCDATA(true);
        return cdata;
      }
      case 6: {
        auto* comment = new TiXmlComment();
        comment->SetValue(Value());
        return comment;
      }
      case 7: {
        auto* unknown = new TiXmlUnknown();
        unknown->SetValue("!" + Value());
        return unknown;
      }
      default:
        return new TiXmlDeclaration(Below(2) ? "1.0" : "", Below(2) ? Value() : "",
                                    Below(2) ? "yes" : "");
    }
  }

  uint64_t state_;
};

TEST(TextPrinterTest, RandomTreesPrintAsTheLibrary) {
  for (uint64_t seed = 1; seed <= 500; ++seed) {
    const auto document = RandomTreeBuilder(seed).Document();
    ASSERT_TRUE(PrintsAsTheLibrary(*document)) << "random tree of seed " << seed;
    // The same tree printed and parsed back by the library: the shapes the
    // parser builds from hostile text.
    const auto reparsed = LibraryParse(LibraryCompactText(*document));
    ASSERT_TRUE(PrintsAsTheLibrary(*reparsed)) << "random tree of seed " << seed << ", reparsed";
  }
}

TEST(TextPrinterTest, PrintingBelowTheDocumentStartsAtThatNode) {
  const auto document = LibraryParse(
      "<?xml ?><a x=\"1\"><b><c>text</c><!--note--><d><![CDATA[raw]]></d></b>loose</a>");
  const TiXmlElement* a = document->RootElement();
  const TiXmlNode* b = a->FirstChild();
  const TiXmlNode* nodes[] = {a,
                              b,
                              b->FirstChild(),
                              b->FirstChild()->FirstChild(),
                              b->FirstChild()->NextSibling(),
                              a->LastChild(),
                              document->FirstChild()};
  for (const TiXmlNode* node : nodes) {
    EXPECT_TRUE(PrintsAsTheLibrary(*node)) << "starting at the node of value " << node->Value();
  }
}

// The walk keeps no stack: a chain far deeper than any recursion could
// follow prints (the library's printer would recurse once per level, so the
// expected text is built here by hand).
TEST(TextPrinterTest, NestingOfAnyDepthPrintsWithoutRecursion) {
  constexpr int depth = 300000;
  TiXmlDocument document;
  TiXmlNode* parent = &document;
  for (int level = 0; level < depth; ++level) parent = parent->LinkEndChild(new TiXmlElement("e"));
  parent->LinkEndChild(new TiXmlText("x"));

  std::string expected;
  for (int level = 0; level < depth; ++level) expected += "<e>";
  expected += "x";
  for (int level = 0; level < depth; ++level) expected += "</e>";
  std::string compact;
  PrintTextForms(document, &compact, nullptr);
  EXPECT_TRUE(SameText("compact form of the deep chain", expected, compact));

  // The library's destructor recurses too: take the chain apart from below.
  TiXmlNode* node = parent;
  while (node != &document) {
    TiXmlNode* above = node->Parent();
    above->RemoveChild(node);
    node = above;
  }
}

// The first publication sizes its buffers by the estimate: it must never
// claim more than is printed, and must be exact where nothing is escaped.
TEST(TextPrinterTest, SizeEstimateIsALowerBoundAndExactWithoutEscapes) {
  const auto plain = LibraryParse(
      "<?xml version=\"1.0\"?><a x=\"1\"><b>text</b><c/><!--note--><d><![CDATA[raw]]></d>"
      "<!DOCTYPE x></a>");
  const TextFormSizes exact = EstimateTextFormSizes(*plain);
  EXPECT_EQ(exact.compact, LibraryCompactText(*plain).size());
  EXPECT_EQ(exact.indented, LibraryIndentedText(*plain).size());

  std::vector<std::unique_ptr<TiXmlDocument>> documents;
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    documents.push_back(LibraryParse(LibraryCompactText(*RandomTreeBuilder(seed).Document())));
  }
  documents.push_back(LibraryParse(generator::GenerateStoreText({300, 1})));
  for (size_t i = 0; i < documents.size(); ++i) {
    const TextFormSizes estimate = EstimateTextFormSizes(*documents[i]);
    EXPECT_LE(estimate.compact, LibraryCompactText(*documents[i]).size()) << "document " << i;
    EXPECT_LE(estimate.indented, LibraryIndentedText(*documents[i]).size()) << "document " << i;
  }
}

TEST(TextPrinterDifferentialTest, GeneratedStoresAndDeltasPrintAsTheLibrary) {
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    const generator::StoreShape store{static_cast<uint32_t>(300 * seed), seed};
    const auto storeDocument = LibraryParse(generator::GenerateStoreText(store));
    ASSERT_FALSE(storeDocument->Error()) << storeDocument->ErrorDesc();
    EXPECT_TRUE(PrintsAsTheLibrary(*storeDocument)) << "store of seed " << seed;

    generator::DeltaShape delta;
    delta.store = store;
    delta.entries = 40;
    delta.seed = seed + 10;
    delta.allSections = true;
    delta.deleteEvery = 3;
    delta.repeatEvery = 5;
    delta.groups = 8;
    delta.layouts = 8;
    delta.views = 12;
    const auto deltaDocument = LibraryParse(generator::GenerateDeltaText(delta));
    ASSERT_FALSE(deltaDocument->Error()) << deltaDocument->ErrorDesc();
    EXPECT_TRUE(PrintsAsTheLibrary(*deltaDocument)) << "delta of seed " << seed;
  }
  // Large enough for the buffers to take huge pages, with and without regrowth.
  const auto large = LibraryParse(generator::GenerateStoreText({20000, 4}));
  EXPECT_TRUE(PrintsAsTheLibrary(*large)) << "store of 20,000 entries";
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Compares the printing of every file parsed through the module's own
// document type (so a file nested too deeply yields its first levels rather
// than a parse that recurses without end); returns the count of files.
int ComparePrintingOfFiles(const std::vector<std::filesystem::path>& files) {
  int compared = 0;
  for (const std::filesystem::path& path : files) {
    Document document;
    ParseText(document, ReadWholeFile(path).c_str());
    EXPECT_TRUE(PrintsAsTheLibrary(document)) << path.string();
    ++compared;
  }
  return compared;
}

// Regular files under root whose names end in ".xml" (or, with anyName, all
// of them), at most maximumSize bytes each, in a stable order.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& root, bool anyName,
                                              uintmax_t maximumSize) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return files;
  const auto options = std::filesystem::directory_options::skip_permission_denied;
  for (auto it = std::filesystem::recursive_directory_iterator(root, options, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    if (!anyName && it->path().extension() != ".xml") continue;
    if (it->file_size(entryError) > maximumSize || entryError) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(TextPrinterDifferentialTest, XmlFilesOfTheSourceTreePrintAsTheLibrary) {
  const std::filesystem::path source = AMBREL_SOURCE_DIR;
  std::set<std::filesystem::path> found;
  for (const char* folder : {"tests", "examples", "fuzz"}) {
    for (const auto& path : FilesUnder(source / folder, false, 16 << 20)) found.insert(path);
  }
  // Fuzzing corpora hold inputs of any name, hostile ones included.
  for (const auto& path : FilesUnder(source / "fuzz" / "corpus", true, 16 << 20)) {
    found.insert(path);
  }
  if (found.empty()) GTEST_SKIP() << "no XML files in the source tree yet";
  ComparePrintingOfFiles({found.begin(), found.end()});
}

TEST(TextPrinterDifferentialTest, RealXmlFilesPrintAsTheLibrary) {
  const auto corpus = FilesUnder(test::XmlCorpusDirectory(), false, 16 << 20);
  ASSERT_FALSE(corpus.empty()) << test::MissingCorpus();
  RecordProperty("corpus_files_compared", ComparePrintingOfFiles(corpus));
  RecordProperty("installed_files_compared",
                 ComparePrintingOfFiles(FilesUnder("/usr/share", false, 16 << 20)));
}

}  // namespace
}  // namespace ambrel::xml
