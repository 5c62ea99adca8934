// The printing rules the system relies on, through its two text forms: one
// document per case, parsed from an inline text or built node by node, and
// its exact compact and indented texts.
#include "xml/text_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "xml/document.h"
#include "xml/text_printer.h"

namespace ambrel {
namespace {

TEST(TextFormsTest, NodesPrintByTheirRules) {
  struct Case {
    const char* input;
    const char* compact;
    const char* indented;
  };
  const Case cases[] = {
      {"<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" /></Kalmo>",
       "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" /></Kalmo>",
       "<?xml ?>\n<Kalmo Delta=\"0\">\n    <Groups ID=\"720896\" />\n</Kalmo>\n"},
      {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><a />",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<a />\n"},
      {"<?xml encoding='UTF-8'?><a/>", "<?xml encoding=\"UTF-8\" ?><a />",
       "<?xml encoding=\"UTF-8\" ?>\n<a />\n"},
      {"<a b='1' c=\"2\"/>", "<a b=\"1\" c=\"2\" />", "<a b=\"1\" c=\"2\" />\n"},
      {"<a>x y</a>", "<a>x y</a>", "<a>x y</a>\n"},
      {"<a><b><c/></b></a>", "<a><b><c /></b></a>",
       "<a>\n    <b>\n        <c />\n    </b>\n</a>\n"},
      {"<a>t<b/>u</a>", "<a>t<b />u</a>", "<a>\n    t\n    <b />\n    u\n</a>\n"},
      {"<a><![CDATA[x<y]]></a>", "<a><![CDATA[x<y]]></a>", "<a>\n    <![CDATA[x<y]]>\n</a>\n"},
      {"<!--c--><!DOCTYPE a><a><!--d--><?pi?></a>", "<!--c--><!DOCTYPE a><a><!--d--><?pi?></a>",
       "<!--c-->\n<!DOCTYPE a>\n<a>\n    <!--d-->\n    <?pi?>\n</a>\n"},
      {"<a v='x\"y' w=\"x'y\"/>", "<a v='x&quot;y' w=\"x&apos;y\" />",
       "<a v='x&quot;y' w=\"x&apos;y\" />\n"},
      {"<a v='l1\nl2\tt&lt;&gt;&amp;'>&lt;&gt;&amp;&quot;&apos;</a>",
       "<a v=\"l1&#x0A;l2&#x09;t&lt;&gt;&amp;\">&lt;&gt;&amp;&quot;&apos;</a>",
       "<a v=\"l1&#x0A;l2&#x09;t&lt;&gt;&amp;\">&lt;&gt;&amp;&quot;&apos;</a>\n"},
      // "&" is always written as "&amp;", also before "#x": the value survives.
      {"<a v='&amp;#x41;'>&amp;#x41;</a>", "<a v=\"&amp;#x41;\">&amp;#x41;</a>",
       "<a v=\"&amp;#x41;\">&amp;#x41;</a>\n"},
      {"<a v='\xC3\xA9\xFF'>\xE2\x82\xAC</a>", "<a v=\"\xC3\xA9\xFF\">\xE2\x82\xAC</a>",
       "<a v=\"\xC3\xA9\xFF\">\xE2\x82\xAC</a>\n"},
  };
  for (const Case& c : cases) {
    xml::Document document;
    ASSERT_TRUE(xml::ParseText(document, c.input)) << c.input << ": " << document.ErrorDesc();
    EXPECT_EQ(c.compact, xml::CompactText(document)) << c.input;
    EXPECT_EQ(c.indented, xml::IndentedText(document)) << c.input;
  }
}

TEST(TextFormsTest, ControlBytesAndNamesAreEscaped) {
  xml::Document document;
  auto* element = new TiXmlElement("a");
  element->SetAttribute("n&m", std::string("\x01\x1F\r", 3));
  element->LinkEndChild(new TiXmlText("\x7F<"));
  document.LinkEndChild(element);
  EXPECT_EQ("<a n&amp;m=\"&#x01;&#x1F;&#x0D;\">\x7F&lt;</a>", xml::CompactText(document));
}

TEST(TextFormsTest, EmptyDeclarationAndDocumentEnds) {
  xml::Document document;
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  document.LinkEndChild(new TiXmlElement("Kalmo"));
  EXPECT_EQ("<?xml ?><Kalmo />", xml::CompactText(document));
  EXPECT_EQ("<?xml ?>\n<Kalmo />\n", xml::IndentedText(document));
}

TEST(TextFormsTest, CompactTextIsAppended) {
  xml::Document document;
  ASSERT_TRUE(xml::ParseText(document, "<a><b/></a>"));
  std::string out = "before:";
  xml::AppendCompactText(out, document);
  EXPECT_EQ("before:<a><b /></a>", out);
  xml::AppendCompactText(out, *document.RootElement()->FirstChild());
  EXPECT_EQ("before:<a><b /></a><b />", out);
}

// The indentation and line breaks of the indented form produce no nodes
// when it is read back: the same tree, node for node.
TEST(TextFormsTest, IndentedFormReadsBackAsTheSameTree) {
  const char* input =
      "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\"><Group Name=\" spaced \">text</Group>"
      "<Group><!--c--><![CDATA[ c ]]></Group></Groups><Views /></Kalmo>";
  xml::Document original;
  ASSERT_TRUE(xml::ParseText(original, input));
  xml::Document reread;
  ASSERT_TRUE(xml::ParseText(reread, xml::IndentedText(original).c_str()));
  EXPECT_EQ(xml::CompactText(original), xml::CompactText(reread));
  int textNodes = 0;
  TiXmlHandle root(reread.RootElement());
  for (const TiXmlNode* group = root.FirstChild("Groups").FirstChild().ToNode(); group != nullptr;
       group = group->NextSibling()) {
    for (const TiXmlNode* child = group->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
      textNodes += child->ToText() != nullptr;
    }
  }
  EXPECT_EQ(2, textNodes);  // "text" and the CDATA section, nothing from the layout
}

// A print whose every line is markup differs between its forms only by the
// white space between markup, which reads back as nothing: the read back of
// a delta checks such a print in its compact form alone.
TEST(TextFormsTest, PrintsOfMarkupLinesAloneDifferOnlyBetweenMarkup) {
  struct Case {
    const char* input;
    bool onlyMarkup;
  };
  const Case cases[] = {
      {"<a><b><c/></b></a>", true},
      {"<a>x y</a>", true},
      {"<a><![CDATA[x<y]]></a>", true},
      {"<a><b>t</b><b><![CDATA[ c ]]><!--d--></b></a>", true},
      {"<!--c--><!DOCTYPE a><a><!--d--><?pi?><e v='1'>text</e></a>", true},
      {"<a>t<b/>u</a>", false},
      {"<a><b><![CDATA[c]]>u</b></a>", false},
      {"<a><b>t<!--c--></b></a>", false},
  };
  const auto withoutWhiteSpaceBetweenMarkup = [](const std::string& indented) {
    std::string text;
    for (size_t i = 0; i < indented.size(); ++i) {
      if (indented[i] == '\n' || indented[i] == ' ') {
        const size_t next = indented.find_first_not_of(" \n", i);
        if ((i == 0 || indented[i - 1] == '>') &&
            (next == std::string::npos || indented[next] == '<')) {
          i = (next == std::string::npos ? indented.size() : next) - 1;
          continue;
        }
      }
      text += indented[i];
    }
    return text;
  };
  for (const Case& c : cases) {
    xml::Document document;
    ASSERT_TRUE(xml::ParseText(document, c.input)) << c.input;
    EXPECT_EQ(c.onlyMarkup, xml::PrintsOnlyMarkupLines(document)) << c.input;
    const std::string compact = xml::CompactText(document);
    const std::string indented = xml::IndentedText(document);
    EXPECT_EQ(c.onlyMarkup, withoutWhiteSpaceBetweenMarkup(indented) == compact) << c.input;
    if (c.onlyMarkup) {
      xml::Document reread;
      ASSERT_TRUE(xml::ParseText(reread, indented.c_str())) << c.input;
      EXPECT_EQ(compact, xml::CompactText(reread)) << c.input;
    }
  }
  // Texts no parse makes: one at the top level, two side by side, and a text
  // printed on its own.
  TiXmlDocument topLevel;
  topLevel.LinkEndChild(new TiXmlText("t"));
  EXPECT_FALSE(xml::PrintsOnlyMarkupLines(topLevel));
  TiXmlElement twoTexts("a");
  twoTexts.LinkEndChild(new TiXmlText("t"));
  twoTexts.LinkEndChild(new TiXmlText("u"));
  EXPECT_FALSE(xml::PrintsOnlyMarkupLines(twoTexts));
  EXPECT_FALSE(xml::PrintsOnlyMarkupLines(*twoTexts.FirstChild()));
}

}  // namespace
}  // namespace ambrel
