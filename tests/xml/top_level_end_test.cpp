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
    bool closedElsewhere = false;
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
      {"<!DOCTYPE d\n<a b=\"c\">t</a>", false, MarkupKind::Unknown, 0, true},
      {"<?xml version \"1.0\"?><a/>", false, MarkupKind::Declaration, 0},
      {"<?xml encoding?>\n<a/>", false, MarkupKind::Declaration, 0},
      {"<?xml version=\"1.0\"\n<a b=\"c\">t</a>", false, MarkupKind::Declaration, 0, true},
      {"<?xml version=\"1.0\">\n<a/>", false, MarkupKind::Declaration, 0, true},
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
        EXPECT_EQ(c.closedElsewhere, end.closedElsewhere) << c.text;
      }
    }
  }
}

// The library reads on after a node it closed at another ">" than its own,
// and the nesting limit holds for what follows.
TEST(TopLevelEndTest, TheLimitHoldsAfterANodeClosedElsewhere) {
  std::string deep;
  for (int level = 0; level <= xml::MaxParseDepth; ++level) deep += "<a>";
  for (int level = 0; level <= xml::MaxParseDepth; ++level) deep += "</a>";
  for (const std::string opening : {"<!x <b>", "<?xml version='1' <b>"}) {
    xml::Document document;
    document.Parse((opening + deep).c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    EXPECT_EQ(xml::ErrorNestingTooDeep, document.ErrorId()) << opening;
  }
}

// The layer takes a text for whole exactly when the library's own parse
// shows it whole, but for a node closed at another ">" than its own.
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
    ASSERT_TRUE(test::AgreesOnReadingWhole(text, encoding, end))
        << "round " << round << ": " << test::Printable(text) << "\nlayer " << end.wholeText
        << " (kind " << static_cast<int>(end.stoppedIn) << " at " << end.offset
        << (end.closedElsewhere ? ", closed elsewhere" : "") << ")";
    end.wholeText ? ++whole : ++stopped;
  }
  // The mix is meant to hold many texts of both outcomes.
  EXPECT_GT(whole, 1000);
  EXPECT_GT(stopped, 1000);
}

}  // namespace
}  // namespace ambrel
