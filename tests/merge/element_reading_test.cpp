// The lookups' walk over siblings against the library's own walk by name:
// the same elements, in the same order, among texts, comments and elements
// whose names share a prefix, a length or a case with the one asked for.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <vector>

#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

std::vector<const TiXmlElement*> LibraryWalk(TiXmlElement& parent, const char* name) {
  std::vector<const TiXmlElement*> found;
  for (TiXmlElement* child = parent.FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    found.push_back(child);
  }
  return found;
}

std::vector<const TiXmlElement*> LookupWalk(TiXmlElement& parent, const char* name) {
  std::vector<const TiXmlElement*> found;
  for (TiXmlElement* child = NamedElementFrom(parent.FirstChild(), name); child != nullptr;
       child = NamedElementFrom(child->NextSibling(), name)) {
    found.push_back(child);
  }
  return found;
}

TEST(ElementReadingTest, NamedWalkFindsWhatTheLibraryFinds) {
  TiXmlDocument document;
  document.Parse(
      "<Root>text<!--View--><Views/><View ID=\"1\"/><view/><Vie/><View ID=\"2\">"
      "<View ID=\"inner\"/></View>tail<Folder/><View ID=\"3\"/><!--end--></Root>");
  ASSERT_FALSE(document.Error());
  TiXmlElement& root = *document.RootElement();
  for (const char* name : {"View", "Views", "view", "Vie", "Folder", "Missing", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LookupWalk(root, name), LibraryWalk(root, name));
  }
  EXPECT_EQ(LookupWalk(root, "View").size(), 3u);
  TiXmlElement empty("Empty");
  EXPECT_EQ(NamedElementFrom(empty.FirstChild(), "View"), nullptr);
}

TEST(ElementReadingTest, AttributeTextMatchesWholeNames) {
  TiXmlElement element("Entry");
  element.SetAttribute("IDs", "plural");
  element.SetAttribute("Id", "case");
  element.SetAttribute("ID", "exact");
  element.SetAttribute("I", "prefix");
  ASSERT_NE(AttributeText(element, "ID"), nullptr);
  EXPECT_EQ(*AttributeText(element, "ID"), "exact");
  EXPECT_EQ(*AttributeText(element, "I"), "prefix");
  EXPECT_EQ(AttributeText(element, "IDX"), nullptr);
  EXPECT_EQ(AttributeText(element, "Name"), nullptr);
}

}  // namespace
}  // namespace ambrel::merge
