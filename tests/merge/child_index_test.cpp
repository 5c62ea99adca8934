// The child index against a plain list of the children in document order:
// random questions, takings and additions, by the key and by the alternate
// key, on long chains and on many short ones. Taken children are deleted at
// once, so that an index that still reads one fails under the sanitizers.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "merge/child_index.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// The pool sizes set the chain lengths. With 200 children and 4 usernames, about 160 children
// carry a Username, some 40 per value; with 2000 children and 500 usernames it is about 3 per
// value.
struct IndexCase {
  const char* label;
  // A null alternateKeyAttribute in here makes the first test ask by Username alone.
  ChildKey key;
  // Values are drawn from pools of these sizes; one child in five lacks each.
  int usernames;
  int ids;
  int children;
  int steps;
};

// The second test picks its row by position and needs one with an alternate key, so reordering
// these rows changes what it covers.
const IndexCase Cases[] = {
    {"one key, long chains", {"UserViews", "Username"}, 4, 3, 200, 3000},
    {"one key, many chains", {"UserViews", "Username"}, 500, 300, 2000, 6000},
    {"two keys, long chains", {"UserViews", "Username", nullptr, "ID"}, 4, 3, 200, 3000},
    {"two keys, many chains", {"UserViews", "Username", nullptr, "ID"}, 500, 300, 2000, 6000},
};

// The reference the index is held against: the real tree under parent_ plus a flat list of its
// UserViews children. Children are only ever appended at the end and erased in place, so the list
// stays in document order and a linear scan of it gives the expected answer.
class Model {
 public:
  Model(const IndexCase& shape, uint32_t seed) : shape_(shape), random_(seed) {}

  TiXmlElement& parent() { return parent_; }

  void AppendChild() {
    auto* child = new TiXmlElement("UserViews");
    // An empty draw leaves the attribute off altogether, so the child has no value to be found by
    // under that key.
    if (const std::string value = Value(shape_.usernames); !value.empty()) {
      child->SetAttribute("Username", value);
    }
    if (const std::string value = Value(shape_.ids); !value.empty())
      child->SetAttribute("ID", value);
    // The parent owns the child from here on; children_ only borrows the pointer.
    parent_.LinkEndChild(child);
    // Children of another name between them are not indexed.
    if (Below(4) == 0) parent_.LinkEndChild(new TiXmlElement("UserGroupViews"));
    children_.push_back(child);
  }

  // The children, in document order, whose attribute has that value.
  std::vector<TiXmlElement*> Matching(const char* attribute, const std::string& value) const {
    std::vector<TiXmlElement*> matching;
    for (TiXmlElement* child : children_) {
      // Null means the attribute is absent, and such a child matches no value.
      const std::string* stored = AttributeText(*child, attribute);
      if (stored != nullptr && *stored == value) matching.push_back(child);
    }
    return matching;
  }

  // Each child must still be in the list, since erasing the end iterator is undefined. RemoveChild
  // frees the node, so the pointers in taken dangle afterwards.
  void Delete(const std::vector<TiXmlElement*>& taken) {
    for (TiXmlElement* child : taken) {
      children_.erase(std::find(children_.begin(), children_.end(), child));
      parent_.RemoveChild(child);
    }
  }

  size_t Position(const TiXmlElement* child) const {
    return std::find(children_.begin(), children_.end(), child) - children_.begin();
  }

  // The distribution includes both ends, hence bound - 1: Below(5) yields 0 to 4. The bound must
  // be at least 1.
  int Below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

  // Empty one time in five, else "v0" up to the pool size less one: a pool of 4 gives "v0" to
  // "v3".
  std::string Value(int pool) { return Below(5) == 0 ? "" : "v" + std::to_string(Below(pool)); }

 private:
  const IndexCase& shape_;
  // Building the tree and choosing the steps draw from this one generator, so an added or dropped
  // draw changes everything that follows it.
  std::mt19937 random_;
  TiXmlElement parent_{"Views"};
  std::vector<TiXmlElement*> children_;
};

TEST(ChildIndexTest, AnswersAsAWalkOfTheChildrenInDocumentOrder) {
  for (const IndexCase& shape : Cases) {
    Model model(shape, 20260104);
    for (int i = 0; i < shape.children; ++i) model.AppendChild();
    ChildIndex index(model.parent(), shape.key);
    const bool twoKeys = shape.key.alternateKeyAttribute != nullptr;
    for (int step = 0; step < shape.steps; ++step) {
      const bool alternate = twoKeys && model.Below(2) == 0;
      const ChildIndex::Attribute attribute =
          alternate ? ChildIndex::AlternateKey : ChildIndex::Key;
      const char* name = alternate ? "ID" : "Username";
      const std::string value =
          "v" + std::to_string(model.Below(alternate ? shape.ids : shape.usernames));
      // Worked out before the index is asked, while the tree still holds every child the answer
      // may name.
      const std::vector<TiXmlElement*> matching = model.Matching(name, value);
      TiXmlElement* const first = matching.empty() ? nullptr : matching.front();
      const std::string label = std::string(shape.label) + ", step " + std::to_string(step);
      // Out of five draws, one takes a whole chain, one takes a single child, one appends, and the
      // remaining two only look.
      switch (model.Below(5)) {
        case 0: {
          std::vector<TiXmlElement*> taken;
          index.TakeAll(value, false, taken, attribute);
          ASSERT_EQ(matching, taken) << label;
          model.Delete(taken);
          break;
        }
        case 1: {
          TiXmlElement* taken = index.TakeFirst(value, false, attribute);
          ASSERT_EQ(first, taken) << label;
          if (taken != nullptr) model.Delete({taken});
          break;
        }
        case 2:
          model.AppendChild();
          // Looked up by name because AppendChild may have put a UserGroupViews element after the
          // new child.
          index.Add(*model.parent().LastChild("UserViews")->ToElement());
          break;
        default: {
          const ChildIndex::Placed placed = index.FirstPlaced(value, false, attribute);
          ASSERT_EQ(first, placed.child) << label;
          if (!twoKeys || first == nullptr) break;
          // Places order the firsts of the two keys as the document does.
          const std::string* username = AttributeText(*first, "Username");
          const std::string* id = AttributeText(*first, "ID");
          // The child was found by one key and may lack the other attribute; an empty Placed then
          // stands in and the comparison below is skipped.
          const ChildIndex::Placed byUsername =
              username ? index.FirstPlaced(*username, false, ChildIndex::Key)
                       : ChildIndex::Placed{};
          const ChildIndex::Placed byId =
              id ? index.FirstPlaced(*id, false, ChildIndex::AlternateKey) : ChildIndex::Placed{};
          if (byUsername.child != nullptr && byId.child != nullptr) {
            // If the firsts sit at positions 3 and 7, the first place must be the smaller. When
            // both keys lead to the same child, neither side is less, and both comparisons must be
            // false.
            ASSERT_EQ(byUsername.place < byId.place,
                      model.Position(byUsername.child) < model.Position(byId.child))
                << label;
          }
        }
      }
    }
  }
}

// Renamed children join their new value's chain at its end: whole chains
// still hold exactly the children of their value.
TEST(ChildIndexTest, ChildrenTakenAndAddedUnderANewKeyAreFoundByTheirNewKeyAlone) {
  const IndexCase& shape = Cases[2];
  Model model(shape, 7);
  for (int i = 0; i < shape.children; ++i) model.AppendChild();
  ChildIndex index(model.parent(), shape.key);
  // Compares membership, not order: a renamed child keeps its position in the tree but goes to the
  // end of its new chain, so the two lists may differ in order. The parameter is a copy, which
  // leaves the caller's list as it was.
  const auto sorted = [](std::vector<TiXmlElement*> children) {
    std::sort(children.begin(), children.end());
    return children;
  };
  for (int step = 0; step < 400; ++step) {
    const std::string from = "v" + std::to_string(model.Below(shape.usernames));
    // May equal from, in which case the children leave their chain and rejoin the same one.
    const std::string to = "v" + std::to_string(model.Below(shape.usernames));
    const bool alternate = model.Below(2) == 0;
    const std::string id = "v" + std::to_string(model.Below(shape.ids));
    const std::string label = "step " + std::to_string(step);
    // Two steps in three rename a chain, the others delete one. Nothing is appended in this loop,
    // so the tree only shrinks.
    if (model.Below(3) != 0) {
      std::vector<TiXmlElement*> renamed;
      index.TakeAll(from, false, renamed);
      ASSERT_EQ(sorted(model.Matching("Username", from)), sorted(renamed)) << label;
      for (TiXmlElement* child : renamed) {
        // Set between taking and adding, so that Add sees the new value. The ID stays as it was,
        // and later steps expect the child under it as well.
        child->SetAttribute("Username", to);
        index.Add(*child);
      }
    } else {
      std::vector<TiXmlElement*> taken;
      index.TakeAll(alternate ? id : from, false, taken,
                    alternate ? ChildIndex::AlternateKey : ChildIndex::Key);
      ASSERT_EQ(sorted(model.Matching(alternate ? "ID" : "Username", alternate ? id : from)),
                sorted(taken))
          << label;
      model.Delete(taken);
    }
  }
}

}  // namespace
}  // namespace ambrel::merge
