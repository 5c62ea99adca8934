// Where a parse that meets no error ends at the top level: the whole text
// read with every node closed by its own end, or the node the library
// stopped in (text outside any node, a declaration it stops reading or that
// does not end with "?>", a comment, CDATA section or other markup the text
// ends inside, other markup that took in the start of a tag). Hand-picked texts, then random sequences of top-level pieces
// against what the library's own parse shows (library_oracle.h).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xml/document.h"
#include "xml/library_oracle.h"

namespace ambrel {
namespace {

using xml::rules::MarkupKind;

TEST(TopLevelEndTest, TellsWhatTheParseStoppedIn) {
  struct Case {
    std::string text;
    bool wholeText;
    MarkupKind stoppedIn;
    size_t offset;
  };
  const std::vector<Case> cases = {
      {"<a/>", true, MarkupKind::None, 0},
      {"<?xml ?>\n<a>t</a>\n<!-- c -->\n", true, MarkupKind::None, 0},
      {"<a/><![CDATA[x]]>", true, MarkupKind::None, 0},
      {"<a/><!DOCTYPE d>  ", true, MarkupKind::None, 0},
      {"<?xml?><a/>", true, MarkupKind::None, 0},
      {"<a/>text", false, MarkupKind::None, 4},
      {"<a/> <!-- open", false, MarkupKind::Comment, 5},
      {"<!-- open <a/>", false, MarkupKind::Comment, 0},
      {"<a/><!--->", false, MarkupKind::Comment, 4},
      {"<![CDATA[ <a/>", false, MarkupKind::Cdata, 0},
      {"<a/><![CDATA[x]]", false, MarkupKind::Cdata, 4},
      {"<a/><!DOCTYPE d", false, MarkupKind::Unknown, 4},
      {"<a/><", false, MarkupKind::Unknown, 4},
      {"<!DOCTYPE d\n<a b=\"c\">t</a>", false, MarkupKind::Unknown, 0},
      {"<?xml version \"1.0\"?><a/>", false, MarkupKind::Declaration, 0},
      {"<?xml encoding?>\n<a/>", false, MarkupKind::Declaration, 0},
      {"<?xml version=\"1.0\"\n<a b=\"c\">t</a>", false, MarkupKind::Declaration, 0},
      {"<?xml version=\"1.0\">\n<a/>", false, MarkupKind::Declaration, 0},
      {"<a/>\n<?xml version='1.0'", false, MarkupKind::Declaration, 5},
  };
  for (const Case& c : cases) {
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8}) {
      xml::Document document;
      document.Parse(c.text.c_str(), nullptr, encoding);
      ASSERT_FALSE(document.Error()) << c.text << ": " << document.ErrorDesc();
      const xml::TopLevelEnd& end = document.topLevelEnd();
      EXPECT_EQ(c.wholeText, end.wholeText) << c.text;
      if (!c.wholeText) {
        EXPECT_EQ(c.stoppedIn, end.stoppedIn) << c.text;
        EXPECT_EQ(c.offset, end.offset) << c.text;
      }
    }
  }
}

// Whether the markup at offset holds a "<" before its first ">".
bool HoldsATagStart(const std::string& text, size_t offset) {
  const size_t close = text.find('>', offset);
  return close != std::string::npos && text.find('<', offset + 1) < close;
}

// The layer takes a text for whole exactly when the library's own parse
// shows it whole, but for a declaration closed by some other ">" than its
// own "?>" and other markup ended by the ">" of a tag it took in, which
// only the layer sees.
TEST(TopLevelEndTest, RandomTopLevelTextsAgreeWithTheLibrary) {
  static const std::vector<std::string> kPieces = {
      "<?xml ?>",  "<?xml version='1.0'?>", "<?xml version '1.0'?>", "<?xml", "?>",  "<!--",
      "-->",       " note ",                "<![CDATA[",             "]]>",   "<!DOCTYPE d>",
      "<!DOCTYPE", "<a/>",                  "<a>t</a>",              "<a>",   "</a>", ">",
      "<",         "text",                  "\n",                    " ",     "'",    "\"",
      "=",         "\xEF\xBB\xBF",          "\xC3\xA9",              "&amp;"};
  std::mt19937 random(0x70Bu + static_cast<unsigned>(GTEST_FLAG_GET(random_seed)));
  auto below = [&random](size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random);
  };
  int whole = 0;
  int stopped = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t i = below(8) + 1; i > 0; --i) text += kPieces[below(kPieces.size())];
    const TiXmlEncoding encoding = below(2) == 0 ? TIXML_ENCODING_UNKNOWN : TIXML_ENCODING_UTF8;
    xml::Document document;
    document.Parse(text.c_str(), nullptr, encoding);
    if (document.Error()) continue;
    const xml::TopLevelEnd& end = document.topLevelEnd();
    const bool library = test::LibraryReadsWhole(text, encoding);
    const bool agree =
        end.wholeText == library ||
        (!end.wholeText && library &&
         (end.stoppedIn == MarkupKind::Declaration ||
          (end.stoppedIn == MarkupKind::Unknown && HoldsATagStart(text, end.offset))));
    ASSERT_TRUE(agree) << "round " << round << ": " << test::Printable(text) << "\nlayer "
                       << end.wholeText << " (kind " << static_cast<int>(end.stoppedIn)
                       << " at " << end.offset << "), library " << library;
    end.wholeText ? ++whole : ++stopped;
  }
  // The mix is meant to hold many texts of both outcomes.
  EXPECT_GT(whole, 1000);
  EXPECT_GT(stopped, 1000);
}

}  // namespace
}  // namespace ambrel
