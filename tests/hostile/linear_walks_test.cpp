// Deltas whose elements sit side by side under one parent: section entries,
// groups, users' view trees, one user's trees sent one after another and
// folders of one name. The read back and the merge must look at each element
// a few times, whatever the number of its siblings: a walk of the whole
// container for every piece or every element once made these deltas cost
// the square of their size. Every element of the delta counts the times a
// walk asks it whether it is an element; twice the elements must cost about
// twice the visits, not four times.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include <tinyxml.h>

#include "merge/merge_delta.h"
#include "store/admission/store_text.h"
#include "xml/edit_journal.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

long visits = 0;

// An element that counts every call of ToElement, the test that each tree
// walk of the library (FirstChildElement, NextSiblingElement) and of the
// module makes of every node it passes.
class VisitCountingElement final : public TiXmlElement {
 public:
  explicit VisitCountingElement(const char* name) : TiXmlElement(name) {}

  const TiXmlElement* ToElement() const override {
    ++visits;
    return this;
  }
  TiXmlElement* ToElement() override {
    ++visits;
    return this;
  }
};

TiXmlElement* Add(TiXmlNode& parent, const char* name, const char* attribute = nullptr,
                  const std::string& value = {}) {
  auto* element = new VisitCountingElement(name);
  if (attribute != nullptr) element->SetAttribute(attribute, value);
  parent.LinkEndChild(element);
  return element;
}

struct Shape {
  const char* what;
  const char* container;
  // Puts the shape's n elements into the delta's container.
  void (*fill)(TiXmlElement& container, size_t n);
};

const Shape Shapes[] = {
    {"section entries, distinct IDs", "SuspectTracking",
     [](TiXmlElement& container, size_t n) {
       for (size_t i = 0; i < n; ++i) Add(container, "Entry", "ID", "e-" + std::to_string(i));
     }},
    {"section entries, one ID", "SuspectTracking",
     [](TiXmlElement& container, size_t n) {
       for (size_t i = 0; i < n; ++i) Add(container, "Entry", "ID", "same");
     }},
    {"groups", "Groups",
     [](TiXmlElement& container, size_t n) {
       for (size_t i = 0; i < n; ++i) {
         Add(*Add(container, "Group", "Name", "g-" + std::to_string(i)), "Camera", "ID", "1");
       }
     }},
    {"users' view trees", "Views",
     [](TiXmlElement& container, size_t n) {
       for (size_t i = 0; i < n; ++i) {
         TiXmlElement* tree = Add(container, "UserViews", "Username", "u-" + std::to_string(i));
         Add(*Add(*tree, "View", "Name", "V"), "Camera", "ID", "1");
       }
     }},
    {"one user's trees sent one after another", "Views",
     [](TiXmlElement& container, size_t n) {
       for (size_t i = 0; i < n; ++i) {
         TiXmlElement* tree = Add(container, "UserViews", "Username", "alice");
         Add(*Add(*tree, "View", "Name", "v-" + std::to_string(i)), "Camera", "ID", "1");
       }
     }},
    {"folders of one name", "Views",
     [](TiXmlElement& container, size_t n) {
       TiXmlElement* tree = Add(container, "UserViews", "Username", "alice");
       for (size_t i = 0; i < n; ++i) {
         TiXmlElement* folder = Add(*tree, "Folder", "Name", "F");
         Add(*Add(*folder, "View", "Name", "v-" + std::to_string(i)), "Camera", "ID", "1");
       }
     }},
};

std::unique_ptr<TiXmlDocument> DeltaOf(const Shape& shape, size_t n) {
  auto delta = std::make_unique<TiXmlDocument>();
  delta->LinkEndChild(new TiXmlDeclaration("", "", ""));
  TiXmlElement* root = Add(*delta, "Kalmo", "Delta", "1");
  shape.fill(*Add(*root, shape.container, "ID", "720896"), n);
  return delta;
}

// The visits of the read back of the shape's delta of n elements.
long ReadBackVisits(const Shape& shape, size_t n) {
  const std::unique_ptr<TiXmlDocument> delta = DeltaOf(shape, n);
  const std::string text = xml::PrintBothForms(*delta).compact;
  visits = 0;
  EXPECT_TRUE(admission::DeltaCanBeStored(text, *delta->RootElement())) << shape.what;
  return visits;
}

// The visits of the merge of the shape's delta of n elements, as MergeDelta
// merges it: recorded, the delta's elements moved into the store.
long MergeVisits(const Shape& shape, size_t n) {
  const std::unique_ptr<TiXmlDocument> delta = DeltaOf(shape, n);
  TiXmlDocument store;
  store.Parse(
      "<Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\" /><Views ID=\"720896\" />"
      "<SuspectTracking ID=\"720896\" IsSupported=\"1\" /></Kalmo>");
  xml::EditJournal edits;
  merge::MergeContext context{store.RootElement(), edits};
  context.takeDeltaElements = true;
  visits = 0;
  merge::MergeDeltaInto(*delta->RootElement(), context);
  const long counted = visits;
  edits.Commit();
  return counted;
}

// At 4,096 elements the read back takes 16 pieces of 256: a walk of the
// container per piece would make 32 visits per element at twice the size.
constexpr size_t Elements = 4096;

void ExpectLinear(long (*count)(const Shape&, size_t)) {
  for (const Shape& shape : Shapes) {
    const long once = count(shape, Elements);
    const long twice = count(shape, 2 * Elements);
    ASSERT_GT(once, 0) << shape.what;
    const double growth = static_cast<double>(twice) / static_cast<double>(once);
    EXPECT_GT(growth, 1.5) << shape.what << ": " << once << " then " << twice << " visits";
    EXPECT_LT(growth, 2.5) << shape.what << ": " << once << " then " << twice << " visits";
  }
}

TEST(LinearWalksTest, ReadBackVisitsEachElementAFewTimes) { ExpectLinear(&ReadBackVisits); }

TEST(LinearWalksTest, MergeVisitsEachElementAFewTimes) { ExpectLinear(&MergeVisits); }

}  // namespace
}  // namespace ambrel
