// The nesting and attribute checks against the library's own parser: for
// every text, a parse through the layer gives the tree, error, error
// position and end pointer that the library gives, cut at the first markup
// it reads in the content of an element at level 100 or the first element
// it reads with more than 100 attributes (see library_oracle.h). Hand-picked
// fragments are placed exactly around the limit; generated documents mix
// every kind of node, awkward attribute values, encodings and malformed
// pieces. The generator is seeded; --gtest_random_seed=N explores others.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "xml/library_oracle.h"

namespace ambrel {
namespace {

using test::ExpectedOutcome;
using test::LayerOutcome;
using test::Printable;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// count attributes with distinct names of equal length, the one at
// repeatAt (1-based; 0 for none) named as the first.
std::string ManyAttributes(int count, int repeatAt = 0) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    char attribute[40];
    std::snprintf(attribute, sizeof attribute, " m%04d='%d'", i == repeatAt ? 1 : i, i);
    out += attribute;
  }
  return out;
}

// content inside `level` nested "w" elements, the innermost with attributes.
std::string Nested(int level, const std::string& attributes, const std::string& content) {
  return Repeat("<w>", level - 1) + "<w" + attributes + ">" + content + Repeat("</w>", level);
}

// Texts whose reading depends on the library's lexical rules, each placed in
// the content of the innermost element.
const std::vector<std::string> kContents = {
    "",
    "  \t\n\r\v\f ",
    "plain text",
    "a &amp; b &lt; c &gt; d &quot; &apos;",
    "<!-- comment -->",
    "<!-- holds <e/> and -- dashes --->",
    "<!--->",
    "<!---->",
    "<![CDATA[ <e/> ]]>",
    "<![CDATA[]] ]]>",
    "<e/>",
    "<e />",
    "<e></e>",
    "<e><f/></e>",
    "<e a='1'>t</e>",
    "<?xml version='1.0'?>",
    "<?XmL encoding='ISO-8859-1'?>",
    "<?xml version='>' ?>",
    "<!DOCTYPE d [<!ELEMENT d ANY>]>",
    "<?pi data?>",
    "<!x>",
    "< e>",
    "<1/>",
    "<>",
    "text<e/>",
    "text<!--c-->more",
    "&#x41;<e/>",
    "&#x4<x;",     // one reference, read back from the ";" to the "x": hides the "<"
    "&#1<#;",      // the same in decimal
    "&#x41<e/>;",  // a rejected reference
    "&#x",         // the text ends inside a reference
    "&unknown;<e/>",
    "& <e/>",
    "\xE2<e/>",     // UTF-8: a three-byte lead takes "<e" with it
    "\xC3<e/>x",    // UTF-8: a two-byte lead takes the "<"
    "\xF0<e/>xyz",  // UTF-8: a four-byte lead takes "<e/"
    "\xC3\xA9t\xE2\x82\xAC<e/>",
    "\xEF\xBB\xBF<e/>",  // UTF-8: a byte order mark is white space here
    "x\xEF\xBB\xBF<e/>",
    "\xEF\xBF\xBE<e/>",
    "text\xE2",
    "]]> and > in text",
    "<e",
    "<e a=>",
    "<e/ >",
    "<!--",
    "<![CDATA[",
    "</x>",
    "</w  >",
    "<\xEF\xBB\xBF>",
    "<_e/>",
    "<\x80/>",
    // Markup hidden in values and comments, three levels deep if misread.
    "<?XmL version='><e><f><g/>'?>",
    "<?xml encoding=\"><e><f><g/>\"?>",
    "<!-- ><e><f><g/> -->",
    "<![CDATA[<e><f><g/>]]>",
    "<e a='><e><f><g/>'/>",
    "<e a=\"'><e><f><g/>\"/>",
    "&#x4<e><f><g/>x;",
    "\xE2<e><f><g/>",
    "<!x'<e><f><g/>>",
    "<!x\"<e><f><g/>>",
    "<?pi '<e><f><g/>'?>",
};

// Attributes of the innermost element.
const std::vector<std::string> kAttributes = {
    "",
    " a=\"1\"",
    " a='<e/>'",
    " a=\"'>\" b='\"'",
    " a = 'x' ",
    " a=b",
    " a=b/",
    " a=\"x\xE2\" b=\"<\"",  // UTF-8: the lead byte takes the closing quote
    " a=\"&#x41;\" b=\"&#x41\"",
    " a='1' a='2'",  // refused by the library: the same name twice
    " a=b\"c\"",
    " a",
    " \xEF\xBB\xBF a='1'",
    ManyAttributes(xml::MaxAttributesPerElement),
    ManyAttributes(xml::MaxAttributesPerElement + 1),
    ManyAttributes(xml::MaxAttributesPerElement + 1, 60),  // the library stops at the repeat
    ManyAttributes(xml::MaxAttributesPerElement + 2, xml::MaxAttributesPerElement + 2),
    ManyAttributes(xml::MaxAttributesPerElement + 1) + " b=",
};

// What stands before the root: it decides the encoding.
const std::vector<std::string> kPrologs = {
    "",
    "\xEF\xBB\xBF",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
    "<?xml version='1.0' encoding='ISO-8859-1'?>",
    "<?xml version='1.0'?>",
    "<?xml encoding='utf&#x2D;8'?>",
    "<?xml encoding='&#x100000055;TF-8'?>",  // the library's sum wraps: "UTF-8"
    "<?xml encoding=\"UTF8\" standalone='no'?>",
    "<!-- first --><?xml encoding='latin1'?>",
};

// Compares the layer with the library on text and returns the layer's error.
int ExpectAgreement(const std::string& text, const std::string& label,
                    TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN) {
  const test::ParseOutcome expected = ExpectedOutcome(text, encoding);
  const test::ParseOutcome actual = LayerOutcome(text, encoding);
  EXPECT_EQ(expected, actual) << label << "\ntext: " << Printable(text)
                              << "\nexpected: " << expected.Describe()
                              << "\nactual: " << actual.Describe();
  return actual.errorId;
}

// Every content with every prolog at levels 97 to 101 (from 98 down, markup
// hidden in a value or a comment would open elements down to the limit if it
// were misread), each with one of the attribute lists; then every attribute
// list with a few contents.
TEST(NestingDifferentialTest, FragmentsAroundTheLimitAgreeWithTheLibrary) {
  int refusals = 0;
  for (const std::string& prolog : kPrologs) {
    for (size_t i = 0; i < kContents.size(); ++i) {
      for (int level = 97; level <= 101; ++level) {
        const std::string& attributes = kAttributes[(i + level) % kAttributes.size()];
        const std::string text = prolog + Nested(level, attributes, kContents[i]);
        const int error = ExpectAgreement(text, "level " + std::to_string(level));
        if (HasFailure()) return;
        refusals += error == xml::ErrorNestingTooDeep;
      }
    }
    for (const std::string& attributes : kAttributes) {
      for (const char* content : {"", "t", "<e/>"}) {
        for (int level : {99, 100}) {
          ExpectAgreement(prolog + Nested(level, attributes, content),
                          "level " + std::to_string(level));
          if (HasFailure()) return;
        }
      }
    }
  }
  // The table is meant to sit on both sides of the limit.
  EXPECT_GT(refusals, 500) << refusals;
}

TEST(NestingDifferentialTest, FragmentsAgreeWithCondensingOffAndForcedEncodings) {
  test::ScopedCondensing keepWhiteSpace(false);
  for (const TiXmlEncoding encoding :
       {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
    for (const std::string& prolog : {kPrologs[0], kPrologs[1], kPrologs[3]}) {
      for (const std::string& content : kContents) {
        for (int level : {99, 100}) {
          const std::string text = prolog + Nested(level, " a=' x '", " " + content + " ");
          ExpectAgreement(
              text, "encoding " + std::to_string(encoding) + ", level " + std::to_string(level),
              encoding);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Attribute counts around the limit on the root, a child, the element at
// level 100 and one at level 101 (refused for its nesting first), after each
// prolog, with repeats and damage before and after the limit's attribute.
TEST(NestingDifferentialTest, AttributeCountsAroundTheLimitAgreeWithTheLibrary) {
  const int limit = xml::MaxAttributesPerElement;
  struct Case {
    const char* label;
    std::string attributes;
  };
  const Case cases[] = {
      {"at the limit", ManyAttributes(limit)},
      {"one over", ManyAttributes(limit + 1)},
      {"far over", ManyAttributes(3 * limit)},
      {"repeat within the limit", ManyAttributes(limit + 1, 2)},
      {"repeat as the one over", ManyAttributes(limit + 1, limit + 1)},
      {"repeat after the one over", ManyAttributes(limit + 2, limit + 2)},
      {"at the limit, then damage", ManyAttributes(limit) + " b"},
      {"one over, then damage", ManyAttributes(limit + 1) + " b"},
      {"damage inside the one over", ManyAttributes(limit) + " b=\"x\xE2\""},
      {"the one over unquoted", ManyAttributes(limit) + " b=c"},
  };
  for (const std::string& prolog : kPrologs) {
    for (const Case& c : cases) {
      for (int level : {1, 2, 100, 101}) {
        for (const char* end : {"/>", ">text</w>", ""}) {
          const std::string element = "<w" + c.attributes + end;
          const std::string text =
              level == 1 ? prolog + element
                         : prolog + Nested(level - 1, "", "<!--before-->" + element + "after");
          ExpectAgreement(text, std::string(c.label) + ", level " + std::to_string(level));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Random documents: a spine of elements to a chosen depth (often right
// around the limit), with random nodes of every kind beside it, then
// sometimes damaged by a cut or a stray byte.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(unsigned seed) : random_(seed) {}

  std::string Next() {
    std::string text;
    if (Chance(10)) text += "\xEF\xBB\xBF";
    if (Chance(40)) text += Pick(kPrologs);
    while (Chance(20)) text += Pick({"<!-- top -->", "\n", "<!DOCTYPE r>", "<?pi?>"});
    const int depths[] = {1, 3, 8, 96, 98, 99, 100, 101, 102, 105, 140};
    spine_ = depths[Below(sizeof depths / sizeof depths[0])];
    const size_t risks[] = {0, 0, 0, 1, 3, 10};
    riskPercent_ = risks[Below(sizeof risks / sizeof risks[0])];
    manyAttributesPercent_ = Chance(10) ? 2 : 0;
    text += Element(1);
    while (Chance(15)) text += Pick({"<!-- end -->", "tail", "<second/>", "</r>", " "});
    Damage(text);
    return text;
  }

 private:
  bool Chance(size_t percent) { return Below(100) < percent; }
  size_t Below(size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random_);
  }
  const std::string& Pick(const std::vector<std::string>& choices) {
    return choices[Below(choices.size())];
  }

  std::string Name() {
    static const std::vector<std::string> names = {"a", "b", "w", "x:y", "_z", "a.b-c", "n1"};
    return Pick(names);
  }

  // Pieces the library reads without error in either encoding, and pieces
  // that often end its parse; each document takes the latter at its own rate.
  const std::string& Piece(const std::vector<std::string>& safe,
                           const std::vector<std::string>& risky) {
    return Chance(riskPercent_) ? Pick(risky) : Pick(safe);
  }

  std::string Attributes() {
    static const std::vector<std::string> safe = {
        "\"1\"",      "'v'",  "\"<e/>\"", "'\">'", "\"&amp;&#x41;&#65;\"",
        "'\xC3\xA9'", "bare", "\"a\nb\"", "''",    "\"&#x4<x;\""};
    static const std::vector<std::string> risky = {"\"&#x41\"", "\"x\xE2\"", "b\"c", "'1"};
    std::string out;
    // Distinct names, except at the risk rate: the library refuses a repeat.
    for (const char* name : {"a", "x:y", "_z", "a.b-c"}) {
      if (Chance(15)) {
        out += Pick({" ", "\t", "\n  "}) + name + Pick({"=", " = "}) + Piece(safe, risky);
      }
    }
    if (Chance(riskPercent_)) out += " a='again'";
    // In some documents counts around the attribute limit, sometimes with a
    // repeat.
    if (Chance(manyAttributesPercent_)) {
      const int count = xml::MaxAttributesPerElement - 1 + static_cast<int>(Below(4));
      out +=
          ManyAttributes(count, Chance(riskPercent_ * 5) ? static_cast<int>(Below(count + 1)) : 0);
    }
    return out;
  }

  std::string Leaf() {
    static const std::vector<std::string> safe = {"text",
                                                  " spaced  text ",
                                                  "&lt;&amp;&gt;",
                                                  "&#x41;",
                                                  "&#65;",
                                                  "& ",
                                                  "&#x4<x;",
                                                  "\xC3\xA9",
                                                  "\xE2\x82\xAC",
                                                  "\xEF\xBB\xBF",
                                                  "]]>",
                                                  ">",
                                                  "<!-- c -->",
                                                  "<!-- <e/> -->",
                                                  "<![CDATA[<e/>]]>",
                                                  "<?xml version='1.0'?>",
                                                  "<!DOCTYPE d>",
                                                  "<?pi?>",
                                                  "<!x>",
                                                  "< e>",
                                                  "<e/>",
                                                  "<e a='1'/>",
                                                  "\n"};
    static const std::vector<std::string> risky = {"\xE2", "\xF0",      "&#x41", "<e",
                                                   "</q>", "<![CDATA[", "<!--",  "<e a/>"};
    return Piece(safe, risky);
  }

  std::string Element(int level) {
    const std::string name = Name();
    std::string out = "<" + name + Attributes();
    const bool onSpine = level < spine_;
    if (!onSpine && (level > spine_ + 2 || Chance(40))) return out + Pick({"/>", " />"});
    out += ">";
    const size_t pieces = Below(4);
    const size_t spineAt = Below(pieces + 1);
    for (size_t i = 0; i <= pieces; ++i) {
      if (onSpine && i == spineAt) {
        out += Element(level + 1);
      } else if (i < pieces) {
        out += Chance(20) && level < spine_ + 2 ? Element(spine_ + 1) : Leaf();
      }
    }
    return out + "</" + name + Pick({">", ">", " >", ">\n"});
  }

  void Damage(std::string& text) {
    if (text.empty() || !Chance(25)) return;
    const size_t at = Below(text.size());
    switch (Below(4)) {
      case 0:
        text.resize(at);
        break;
      case 1:
        text.erase(at, 1);
        break;
      default:
        text.insert(at, Pick({"<", ">", "\"", "'", "/", "&", ";", "\xE2", "</a>", "<!--"}));
        break;
    }
  }

  std::mt19937 random_;
  int spine_ = 1;
  size_t riskPercent_ = 0;
  size_t manyAttributesPercent_ = 0;
};

unsigned Seed() { return 0x5EEDu + static_cast<unsigned>(GTEST_FLAG_GET(random_seed)); }

TEST(NestingDifferentialTest, GeneratedDocumentsAgreeWithTheLibrary) {
  DocumentGenerator generator(Seed());
  int refusals = 0;
  int attributeRefusals = 0;
  int otherErrors = 0;
  for (int round = 0; round < 12000; ++round) {
    const std::string text = generator.Next();
    const int error = ExpectAgreement(
        text, "seed " + std::to_string(Seed()) + ", round " + std::to_string(round));
    if (HasFailure()) return;
    refusals += error == xml::ErrorNestingTooDeep;
    attributeRefusals += error == xml::ErrorTooManyAttributes;
    otherErrors += error != xml::NoError && error != xml::ErrorNestingTooDeep &&
                   error != xml::ErrorTooManyAttributes;
  }
  // The mix is meant to hold many refusals of both kinds and many other errors.
  EXPECT_GT(refusals, 1500) << "of 12000";
  EXPECT_GT(attributeRefusals, 250) << "of 12000";
  EXPECT_GT(otherErrors, 1500) << "of 12000";
}

TEST(NestingDifferentialTest, GeneratedDocumentsAgreeWithCondensingOff) {
  test::ScopedCondensing keepWhiteSpace(false);
  DocumentGenerator generator(Seed() + 1);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = generator.Next();
    ExpectAgreement(text, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

// Short random strings of the bytes and tokens the library's rules turn on,
// placed in the content and in the start tag of the element at level 96 to
// 100, in either encoding: a misread token that opens or closes an element
// moves the refused markup.
TEST(NestingDifferentialTest, RandomTokensAroundTheLimitAgreeWithTheLibrary) {
  static const std::vector<std::string> kTokens = {
      "<e>",       "<f a='1'>",    "</e>",  "</f>",  "<g/>", "'",  "\"", "<!--", "-->",
      "<![CDATA[", "]]>",          "<?xml", "<?XML", "?>",   "<!", "<",  ">",    "/",
      "=",         "&#x",          "&#",    ";",     "x",    "4",  "&",  "\xE2", "\xC3",
      "\xF0",      "\xEF\xBB\xBF", "\x80",  " ",     "\t",   "\n", "a",  "_",    ":"};
  std::mt19937 random(Seed() + 2);
  auto below = [&random](size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random);
  };
  auto tokens = [&](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += kTokens[below(kTokens.size())];
    return out;
  };
  for (int round = 0; round < 15000; ++round) {
    const std::string prolog = below(2) == 0 ? "" : "\xEF\xBB\xBF";
    const int level = 96 + static_cast<int>(below(5));
    const std::string attributes = below(3) == 0 ? " " + tokens(below(6)) : "";
    const std::string text = prolog + Nested(level, attributes, tokens(below(16)));
    ExpectAgreement(text, "seed " + std::to_string(Seed()) + ", round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace ambrel
