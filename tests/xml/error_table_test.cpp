// The system's error table: its ids and texts, the mapping of the library's
// own ids onto it, and the id a document reports for each kind of failure.
#include "xml/error_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/working_directory.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

TEST(ErrorTableTest, EveryIdHasItsText) {
  const char* const expected[] = {
      "No error",
      "Error",
      "Failed to open file",
      "Memory allocation failed.",
      "Error parsing Element.",
      "Failed to read Element name",
      "Error reading Element value.",
      "Error reading Attributes.",
      "Error: empty tag.",
      "Error reading end tag.",
      "Error parsing Unknown.",
      "Error parsing Comment.",
      "Error parsing Declaration.",
      "Error document empty.",
      "Error null (0) or unexpected EOF found in input stream.",
      "Error parsing CDATA.",
      "Error when TiXmlDocument added to document, because TiXmlDocument can only be at the root.",
      "Elements nested too deeply (exceeds the configured maximum parse depth).",
      "Element has too many attributes (exceeds the configured maximum attribute count).",
  };
  static_assert(sizeof expected / sizeof expected[0] == xml::ErrorIdCount);
  for (int id = 0; id < xml::ErrorIdCount; ++id) {
    EXPECT_STREQ(expected[id], xml::ErrorText(id)) << id;
  }
  EXPECT_STREQ("Error", xml::ErrorText(-1));
  EXPECT_STREQ("Error", xml::ErrorText(xml::ErrorIdCount));
}

// The library's own texts, which its error ids index.
struct LibraryErrorTexts : TiXmlBase {
  static const char* Text(int id) { return errorString[id]; }
};

TEST(ErrorTableTest, LibraryIdsMapToTheRowWithTheirText) {
  for (int id = 0; id < TiXmlBase::TIXML_ERROR_STRING_COUNT; ++id) {
    EXPECT_STREQ(LibraryErrorTexts::Text(id), xml::ErrorText(xml::MapLibraryError(id))) << id;
  }
  // Only the library lacks the allocation row, so every id from there on moves by one.
  EXPECT_EQ(xml::ErrorParsingElement, xml::MapLibraryError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT));
  EXPECT_EQ(xml::ErrorDocumentTopOnly,
            xml::MapLibraryError(TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY));
  EXPECT_EQ(xml::GenericError, xml::MapLibraryError(TiXmlBase::TIXML_ERROR_STRING_COUNT));
}

// Each failure the system can meet, with the id and text the document reports.
TEST(ErrorTableTest, DocumentsReportTheSystemsIds) {
  struct Case {
    const char* text;
    int id;
  };
  const Case cases[] = {
      {"<a/>", xml::NoError},
      {"", xml::ErrorDocumentEmpty},
      {" \n\t ", xml::ErrorDocumentEmpty},
      {"text only", xml::ErrorDocumentEmpty},
      {"<a b='1' b='2'/>", xml::ErrorParsingElement},
      {"<a", xml::FailedToReadElementName},
      {"<a>", xml::ErrorReadingElementValue},
      {"<a b/>", xml::ErrorReadingAttributes},
      {"<a/ >", xml::ErrorEmptyTag},
      {"<a></b>", xml::ErrorReadingEndTag},
      {"<a>x", xml::ErrorReadingElementValue},
      {"<a> ", xml::ErrorReadingEndTag},  // white space runs to the end
  };
  for (const Case& c : cases) {
    xml::Document document;
    EXPECT_EQ(c.id == xml::NoError, xml::ParseText(document, c.text)) << c.text;
    EXPECT_EQ(c.id, document.ErrorId()) << c.text;
    EXPECT_STREQ(c.id == xml::NoError ? "" : xml::ErrorText(c.id), document.ErrorDesc()) << c.text;
  }
}

TEST(ErrorTableTest, FileAndInsertionFailuresReportTheSystemsIds) {
  test::ScopedWorkingDirectory directory;
  xml::Document missing;
  EXPECT_FALSE(missing.LoadFile("missing.xml"));
  EXPECT_EQ(xml::FailedToOpenFile, missing.ErrorId());

  test::WriteFile("empty.xml", "");
  xml::Document empty;
  EXPECT_FALSE(empty.LoadFile("empty.xml"));
  EXPECT_EQ(xml::ErrorDocumentEmpty, empty.ErrorId());

  xml::Document document;
  ASSERT_TRUE(xml::ParseText(document, "<a/>"));
  // (LinkEndChild would stop the process: the installed library asserts
  // that a linked node belongs to no other document, and a document does.)
  EXPECT_EQ(nullptr, document.RootElement()->InsertEndChild(TiXmlDocument()));
  EXPECT_EQ("<a />", xml::CompactText(document));
  EXPECT_EQ(xml::ErrorDocumentTopOnly, document.ErrorId());
  EXPECT_STREQ(xml::ErrorText(xml::ErrorDocumentTopOnly), document.ErrorDesc());
}

}  // namespace
}  // namespace ambrel
