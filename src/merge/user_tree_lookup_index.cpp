// The indexed UserTreeLookup: a child index over the stored "UserViews" by
// "Username" and by "ID". The earlier of the two first matches is the first
// tree a scan would find.
#include "merge/child_index.h"
#include "merge/user_tree_lookup.h"

namespace ambrel::merge {
namespace {

constexpr ChildKey UserTreeKey{"UserViews", "Username", nullptr, "ID"};

class IndexedUserTreeLookup final : public UserTreeLookup {
 public:
  IndexedUserTreeLookup(TiXmlElement& storedViews, xml::EditJournal& edits)
      : index_(storedViews, UserTreeKey), edits_(edits) {}

  TiXmlElement* First(const std::string* username, const std::string* id) override {
    const ChildIndex::Placed byUsername = FirstOf(username, ChildIndex::Key);
    const ChildIndex::Placed byId = FirstOf(id, ChildIndex::AlternateKey);
    return byUsername.place < byId.place ? byUsername.child : byId.child;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree) override {
    TiXmlNode* linked = edits_.Append(index_.parent(), tree.release());
    if (linked == nullptr) return nullptr;
    index_.Add(*linked->ToElement());
    return linked->ToElement();
  }

 private:
  ChildIndex::Placed FirstOf(const std::string* value, ChildIndex::Attribute attribute) const {
    return value == nullptr ? ChildIndex::Placed{} : index_.FirstPlaced(*value, false, attribute);
  }

  ChildIndex index_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<UserTreeLookup> MakeIndexedUserTreeLookup(TiXmlElement& storedViews,
                                                          xml::EditJournal& edits) {
  return std::make_unique<IndexedUserTreeLookup>(storedViews, edits);
}

}  // namespace ambrel::merge
