// The parse limits as the system relies on them: 100 levels parse, markup of
// any kind in the content of an element at level 100 is refused with error
// 17, no row or column but the offset of its "<", the nodes read before
// stay, an earlier error wins, the top level is free, and copies and file
// loads carry the limit; an element with more than 100 attributes is refused
// with error 18 in the same way, at any level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/working_directory.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

// ExpectRefused compares a nesting refusal with this literal, so a change of the message's wording
// shows up as a test failure.
constexpr const char* kNestingText =
    "Elements nested too deeply (exceeds the configured maximum parse depth).";

// A count of zero or below gives an empty string, so Nested with no levels returns its content
// alone.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// content inside `levels` nested "n" elements.
std::string Nested(int levels, const std::string& content) {
  // Each start tag takes 3 bytes, so the content begins at offset 3 * levels. With 100 levels that
  // is offset 300; with 101 levels offset 300 is where the 101st start tag stands. One search for
  // "<" from 300 therefore finds the refused markup in both cases.
  return Repeat("<n>", levels) + content + Repeat("</n>", levels);
}

// The checks are EXPECT, not ASSERT, so a caller goes on after a mismatch and the label tells
// which document failed. The offset of the refusal is left to the callers, because only they know
// the text that was parsed.
void ExpectRefused(const xml::Document& document, const std::string& label,
                   int id = xml::ErrorNestingTooDeep) {
  EXPECT_TRUE(document.Error()) << label;
  EXPECT_EQ(id, document.ErrorId()) << label;
  EXPECT_STREQ(id == xml::ErrorNestingTooDeep ? kNestingText : xml::ErrorText(id),
               document.ErrorDesc())
      << label;
  EXPECT_EQ(0, document.ErrorRow()) << label;
  EXPECT_EQ(0, document.ErrorCol()) << label;
}

TEST(NestingLimitTest, ContentOfTheDeepestElement) {
  struct Case {
    int levels;
    const char* content;
    bool refused;
  };
  // The rows without a refusal hold either no "<" beyond the end tags at level 100, or 99 levels
  // whose content is itself the 100th level. Entities, "]]>" and a lone ">" are text and must not
  // count as markup.
  const Case cases[] = {
      {100, "", false},
      {100, "text", false},
      {100, "  spaced   text  ", false},
      {100, "&lt;&amp;&gt; ]]> >", false},
      {101, "", true},  // the 101st element is markup at level 100
      {99, "<e/>", false},
      {99, "<!-- c --><![CDATA[x]]><?pi?>", false},
      {100, "<e/>", true},
      {100, "<e></e>", true},
      {100, "<!-- c -->", true},
      {100, "<![CDATA[x]]>", true},
      {100, "<?xml version='1.0'?>", true},
      {100, "<!DOCTYPE e>", true},
      {100, "<?pi?>", true},
      {100, "< e>", true},
      {100, "text<e/>", true},
      {100, "<e x=>", true},  // refused before its start tag is read
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.levels) + " levels holding \"" + c.content + "\"";
    // A new document for each row keeps the rows independent of whether a second parse clears the
    // first error, which ParsingAgainClearsTheRefusal tests by itself.
    xml::Document document;
    const std::string text = Nested(c.levels, c.content);
    EXPECT_EQ(!c.refused, xml::ParseText(document, text.c_str())) << label;
    if (c.refused) {
      ExpectRefused(document, label);
      // The first "<" in the content of level 100.
      EXPECT_EQ(text.find('<', 300), document.refusedAt()) << label;
    } else {
      EXPECT_EQ(xml::NoError, document.ErrorId()) << label;
      EXPECT_STREQ("", document.ErrorDesc()) << label;
    }
  }
}

// count attributes a1, a2, ... on an element named e.
std::string WithAttributes(int count, const std::string& end = "/>") {
  // The names are numbered because a repeated name is a parse error of its own and would hide the
  // limit. A count of 2 gives <e a1='v' a2='v'/>. The end argument can leave the element open for
  // a separate end tag or put more text inside the start tag.
  std::string out = "<e";
  for (int i = 1; i <= count; ++i) out += " a" + std::to_string(i) + "='v'";
  return out + end;
}

TEST(AttributeLimitTest, ElementsOverTheLimitAreRefusedWhereverTheyStand) {
  const int limit = xml::MaxAttributesPerElement;
  struct Case {
    const char* label;
    std::string text;
    int id;
    const char* kept;  // the compact text of what the document keeps
  };
  // In the repeat row, substr(2) cuts "<e" off, so the tag holds a1='1' followed by a1 up to the
  // limit: one attribute too many in the text, but the second a1 comes first and decides the
  // error.
  const Case cases[] = {
      {"root at the limit", WithAttributes(limit), xml::NoError, nullptr},
      {"root over", WithAttributes(limit + 1), xml::ErrorTooManyAttributes, ""},
      {"root after white space and a byte order mark",
       "\xEF\xBB\xBF \n" + WithAttributes(limit + 1), xml::ErrorTooManyAttributes, ""},
      {"root after a declaration", "<?xml ?>" + WithAttributes(limit + 1, "></e>"),
       xml::ErrorTooManyAttributes, "<?xml ?>"},
      {"second top-level element", "<a/>" + WithAttributes(limit + 1), xml::ErrorTooManyAttributes,
       "<a />"},
      {"child", "<r><a>t</a>x" + WithAttributes(limit + 1) + "<b/></r>",
       xml::ErrorTooManyAttributes, "<r><a>t</a>x</r>"},
      {"at level 100", Nested(99, WithAttributes(limit + 1)), xml::ErrorTooManyAttributes, nullptr},
      {"at level 101: too deep first", Nested(100, WithAttributes(limit + 1)),
       xml::ErrorNestingTooDeep, nullptr},
      {"a million", WithAttributes(1000000), xml::ErrorTooManyAttributes, ""},
      {"damage after the one over", WithAttributes(limit + 1, " b=>"), xml::ErrorTooManyAttributes,
       ""},
      // The library stops at a repeated name before it reads one too many.
      {"repeat within the limit", "<e a1='1'" + WithAttributes(limit).substr(2),
       xml::ErrorParsingElement, nullptr},
      {"earlier error", "<a b='1' b='2'/>" + WithAttributes(limit + 1), xml::ErrorParsingElement,
       nullptr},
  };
  for (const Case& c : cases) {
    xml::Document document;
    EXPECT_EQ(c.id == xml::NoError, xml::ParseText(document, c.text.c_str())) << c.label;
    if (c.id == xml::ErrorTooManyAttributes || c.id == xml::ErrorNestingTooDeep) {
      ExpectRefused(document, c.label, c.id);
      // No other element in these rows is named e, so the search for "<e " with its blank finds
      // the wide element. In the row at level 101 the same offset is that of the nesting refusal,
      // since that element is also the first markup too deep.
      EXPECT_EQ(c.text.find("<e "), document.refusedAt()) << c.label;
    } else {
      EXPECT_EQ(c.id, document.ErrorId()) << c.label;
    }
    // A null kept skips the comparison, while an empty string demands that the document holds no
    // nodes at all.
    if (c.kept != nullptr) {
      EXPECT_EQ(c.kept, xml::CompactText(document)) << c.label;
    }
  }
}

TEST(AttributeLimitTest, FileLoadsAndCopiesObeyTheLimit) {
  test::ScopedWorkingDirectory directory;
  test::WriteFile("ok.xml", "<?xml ?>\r\n" + WithAttributes(xml::MaxAttributesPerElement));
  test::WriteFile("wide.xml", "<?xml ?>\r\n" + WithAttributes(xml::MaxAttributesPerElement + 1));
  xml::Document document;
  EXPECT_TRUE(document.LoadFile("ok.xml")) << document.ErrorDesc();
  // The same document has just loaded ok.xml, so this also covers a refusal in a document that
  // already holds a tree.
  EXPECT_FALSE(document.LoadFile("wide.xml"));
  ExpectRefused(document, "wide file", xml::ErrorTooManyAttributes);
  const xml::Document copy(document);
  ExpectRefused(copy, "copy", xml::ErrorTooManyAttributes);
}

TEST(NestingLimitTest, EndTagsMayCarryWhiteSpaceAtTheDeepestLevel) {
  xml::Document document;
  // An end tag starts with "<" inside the element at level 100 too, so the check has to tell it
  // from refused markup, even with blanks before its ">".
  const std::string text = Repeat("<n>", 100) + " text \n" + Repeat("</n  >", 100);
  EXPECT_TRUE(xml::ParseText(document, text.c_str())) << document.ErrorDesc();
}

TEST(NestingLimitTest, RefusalKeepsTheNodesReadBefore) {
  // Level 1 holds an element before and after the deep chain; level 100
  // holds text, then a comment that is refused, then more.
  const std::string text = "<?xml ?><n><before a=\"1\" />" +
                           Nested(98, "<deep a=\"2\">t1<!--c-->t2<x />t3</deep>") +
                           "<after /></n><!-- top -->";
  xml::Document document;
  // Parse is called directly here, and a null result is how it reports the refusal.
  EXPECT_EQ(nullptr, document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN));
  ExpectRefused(document, "partial tree");
  // The levels add up to 1 + 98 + 1 = 100, which puts deep at the limit and the comment beyond it.
  // Only t1 survives in deep; the elements still open at the refusal print with their end tags
  // because they are whole nodes in the tree.
  EXPECT_EQ("<?xml ?><n><before a=\"1\" />" + Repeat("<n>", 98) + "<deep a=\"2\">t1</deep>" +
                Repeat("</n>", 98) + "</n>",
            xml::CompactText(document));
}

TEST(NestingLimitTest, AnEarlierErrorIsKeptOverALaterRefusal) {
  struct Case {
    const char* before;
    int errorId;
    int row;
    int column;
  };
  // Rows and columns count from 1. In the first row column 13 is the second x, in the second row
  // column 6 is the "<" of the wrong end tag, and in the third column 4 is the blank after the
  // slash.
  const Case cases[] = {
      {"<a><b x='1' x='2'/>", xml::ErrorParsingElement, 1, 13},
      {"<a>\n  <b></c>", xml::ErrorReadingEndTag, 2, 6},
      {"<a>\n<b/ >", xml::ErrorEmptyTag, 2, 4},
  };
  for (const Case& c : cases) {
    xml::Document document;
    // The 101 levels would be refused by themselves, so a parse that went on after the first error
    // would replace its id and position.
    const std::string text = c.before + Nested(101, "");
    EXPECT_FALSE(xml::ParseText(document, text.c_str())) << c.before;
    EXPECT_EQ(c.errorId, document.ErrorId()) << c.before;
    EXPECT_EQ(c.row, document.ErrorRow()) << c.before;
    EXPECT_EQ(c.column, document.ErrorCol()) << c.before;
  }
}

TEST(NestingLimitTest, TopLevelNodesAreNotChecked) {
  const std::string text =
      "<?xml version='1.0'?><!-- c --><!DOCTYPE n>" + Nested(100, "t") + "<!-- after --><?pi?>";
  xml::Document document;
  ASSERT_TRUE(xml::ParseText(document, text.c_str())) << document.ErrorDesc();
  int topLevelNodes = 0;
  for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
    ++topLevelNodes;
  }
  // The six are the declaration, a comment, the DOCTYPE, the outermost n, the second comment and
  // the last instruction. The walk follows siblings only, so the whole chain counts once.
  EXPECT_EQ(6, topLevelNodes);
}

TEST(NestingLimitTest, ParsingAgainClearsTheRefusal) {
  xml::Document document;
  ASSERT_FALSE(xml::ParseText(document, Nested(101, "").c_str()));
  ASSERT_TRUE(xml::ParseText(document, "<a/>"));
  EXPECT_FALSE(document.Error());
  EXPECT_EQ(xml::NoError, document.ErrorId());
  EXPECT_STREQ("", document.ErrorDesc());
  // The refused parse left 100 nested elements behind, and this shows that the second parse
  // dropped them as well as the error.
  EXPECT_EQ("<a />", xml::CompactText(document));
}

TEST(NestingLimitTest, EveryDocumentAndEveryCopyCarriesTheLimit) {
  EXPECT_EQ(100, xml::Document().maxParseDepth());
  EXPECT_EQ(100, xml::Document("name.xml").maxParseDepth());
  EXPECT_EQ(100, xml::Document(std::string("name.xml")).maxParseDepth());

  xml::Document refused;
  ASSERT_FALSE(xml::ParseText(refused, Nested(101, "").c_str()));
  const xml::Document copy(refused);
  ExpectRefused(copy, "copy");
  EXPECT_EQ(100, copy.maxParseDepth());
  xml::Document assigned;
  assigned = refused;
  ExpectRefused(assigned, "assigned");
  // TinyXML declares Clone public in TiXmlNode but protected in TiXmlDocument, hence the cast to
  // the base. The call is virtual, and the dynamic_cast below fails if the clone is a plain
  // TiXmlDocument that has lost the limit. The caller owns the clone.
  std::unique_ptr<TiXmlNode> clone(static_cast<const TiXmlNode&>(refused).Clone());
  const auto* cloned = dynamic_cast<const xml::Document*>(clone.get());
  ASSERT_NE(nullptr, cloned);
  ExpectRefused(*cloned, "clone");
  EXPECT_EQ(xml::CompactText(refused), xml::CompactText(*cloned));
  // A copy parses under the limit as well.
  xml::Document fresh(copy);
  EXPECT_FALSE(xml::ParseText(fresh, Nested(101, "").c_str()));
  ExpectRefused(fresh, "copy parsing again");
}

TEST(NestingLimitTest, FileLoadsObeyTheLimit) {
  test::ScopedWorkingDirectory directory;
  // A line break as the innermost content is white space, not markup, so 100 levels still load.
  test::WriteFile("ok.xml", "<?xml ?>\r\n" + Nested(100, "\r\n"));
  test::WriteFile("deep.xml", "<?xml ?>\r\n" + Nested(101, "\r\n"));
  xml::Document document;
  EXPECT_TRUE(document.LoadFile("ok.xml")) << document.ErrorDesc();
  EXPECT_FALSE(document.LoadFile("deep.xml"));
  ExpectRefused(document, "deep file");
  // A document without an earlier refusal is used, so the error id can come only from the failed
  // open.
  xml::Document unopened;
  EXPECT_FALSE(unopened.LoadFile("missing.xml"));
  EXPECT_EQ(xml::FailedToOpenFile, unopened.ErrorId());
}

// The layer must not recurse per level itself: each of these would
// overflow the stack of the test process otherwise.
TEST(NestingLimitTest, MillionsOfLevelsAreRefusedWithoutRecursion) {
  struct Case {
    const char* label;
    std::string text;
    int errorId;
  };
  // The texts run to megabytes: the closed row has 3,000,000 + 1 + 4,000,000 bytes. The third row
  // adds a "<c>" inside an attribute value, and the last has its error in the first few bytes,
  // with a million start tags still to come.
  const Case cases[] = {
      {"start tags only", Repeat("<a>", 1000000), xml::ErrorNestingTooDeep},
      {"closed", Nested(1000000, "x"), xml::ErrorNestingTooDeep},
      {"with text and attributes", Repeat("<a b='<c>'>text ", 1000000), xml::ErrorNestingTooDeep},
      {"error before the limit", "<a></b>" + Repeat("<a>", 1000000), xml::ErrorReadingEndTag},
  };
  for (const Case& c : cases) {
    xml::Document document;
    EXPECT_FALSE(xml::ParseText(document, c.text.c_str())) << c.label;
    EXPECT_EQ(c.errorId, document.ErrorId()) << c.label;
  }
}

}  // namespace
}  // namespace ambrel
