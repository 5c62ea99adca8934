// The parse notes every comment and CDATA section that took in what
// followed it: a comment holding "<!--", a CDATA section holding
// "<![CDATA[", a CDATA section at the top level. The first in the text and
// the first at the lowest level, each with its place, its end and the level
// it stands in, whether the walk built the tree or the library did; and the
// library's own tree holds the node there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/document.h"

namespace ambrel {
namespace {

using xml::rules::MarkupKind;

struct Noted {
  MarkupKind kind;
  size_t offset;
  size_t end;
  int parentLevel;
};

// Whether the library's tree holds a comment or CDATA section of that kind
// whose value holds what a swallowing one does, at that level.
bool LibraryTreeHolds(const TiXmlNode& parent, int level, const Noted& noted) {
  for (const TiXmlNode* child = parent.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    const TiXmlText* text = child->ToText();
    const bool comment =
        child->ToComment() != nullptr && child->ValueStr().find("<!--") != std::string::npos;
    const bool cdata = text != nullptr && text->CDATA() &&
                       (level == 0 || child->ValueStr().find("<![CDATA[") != std::string::npos);
    if (level == noted.parentLevel && ((comment && noted.kind == MarkupKind::Comment) ||
                                       (cdata && noted.kind == MarkupKind::Cdata))) {
      return true;
    }
    if (child->ToElement() != nullptr && LibraryTreeHolds(*child, level + 1, noted)) return true;
  }
  return false;
}

TEST(SwallowingNotesTest, NotesTheFirstAndTheShallowestWithTheirPlaceEndAndLevel) {
  struct Case {
    std::string text;
    std::vector<Noted> noted;  // none, or the first and the shallowest
  };
  const std::vector<Case> cases = {
      {"<a><!-- c --><![CDATA[ d ]]></a><!-- e -->", {}},
      {"<a><!-- c <!-- d --></a>", {{MarkupKind::Comment, 3, 20, 1}}},
      {"<!-- a <r/> <!-- b --><r/>", {{MarkupKind::Comment, 0, 22, 0}}},
      {"<![CDATA[ a ]]><r/>", {{MarkupKind::Cdata, 0, 15, 0}}},
      {"<r/><![CDATA[]]>", {{MarkupKind::Cdata, 4, 16, 0}}},
      {"<r><e><![CDATA[ <![CDATA[ x ]]></e></r>", {{MarkupKind::Cdata, 6, 31, 2}}},
      // Deeper first, then shallower.
      {"<r><c><e><!--<!----></e></c><!-- <!-- --></r>",
       {{MarkupKind::Comment, 9, 20, 3}, {MarkupKind::Comment, 28, 41, 1}}},
      // Of two at the lowest level, the first.
      {"<r><c><!--<!----><!--<!----></c></r>", {{MarkupKind::Comment, 6, 17, 2}}},
      // A declined build (an unquoted value) reads on.
      {"<r a=b><!-- <!-- --></r>", {{MarkupKind::Comment, 7, 20, 1}}},
  };
  for (const Case& c : cases) {
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8}) {
      xml::Document document;
      document.Parse(c.text.c_str(), nullptr, encoding);
      ASSERT_FALSE(document.Error()) << c.text << ": " << document.ErrorDesc();
      const xml::SwallowingFound& found = document.swallowing();
      ASSERT_EQ(!c.noted.empty(), found.first.found) << c.text;
      ASSERT_EQ(!c.noted.empty(), found.shallowest.found) << c.text;
      if (c.noted.empty()) continue;
      const Noted& shallowest = c.noted.back();
      for (const auto& [got, want] : {std::make_pair(found.first, c.noted.front()),
                                      std::make_pair(found.shallowest, shallowest)}) {
        EXPECT_EQ(want.kind, got.kind) << c.text;
        EXPECT_EQ(want.offset, got.offset) << c.text;
        EXPECT_EQ(want.end, got.end) << c.text;
        EXPECT_EQ(want.parentLevel, got.parentLevel) << c.text;
        TiXmlDocument library;
        library.Parse(c.text.c_str(), nullptr, encoding);
        EXPECT_TRUE(LibraryTreeHolds(library, 0, want)) << c.text;
      }
    }
  }
}

}  // namespace
}  // namespace ambrel
