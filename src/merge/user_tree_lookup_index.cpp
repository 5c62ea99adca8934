// The indexed UserTreeLookup: two child indexes over the stored "UserViews",
// one by "Username" and one by "ID". Both are told every tree appended, so
// they number the trees alike, and the earlier of the two first matches is
// the first tree a scan would find.
#include "merge/child_index.h"
#include "merge/user_tree_lookup.h"

namespace ambrel::merge {
namespace {

constexpr ChildKey ByUsername{"UserViews", "Username"};
constexpr ChildKey ById{"UserViews", "ID"};

class IndexedUserTreeLookup final : public UserTreeLookup {
 public:
  IndexedUserTreeLookup(TiXmlElement& storedViews, xml::EditJournal& edits)
      : byUsername_(storedViews, ByUsername), byId_(storedViews, ById), edits_(edits) {}

  TiXmlElement* First(const std::string* username, const std::string* id) override {
    const ChildIndex::Placed byUsername = FirstOf(byUsername_, username);
    const ChildIndex::Placed byId = FirstOf(byId_, id);
    return byUsername.place < byId.place ? byUsername.child : byId.child;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree) override {
    TiXmlNode* linked = edits_.Append(byUsername_.parent(), tree.release());
    if (linked == nullptr) return nullptr;
    byUsername_.Add(*linked->ToElement());
    byId_.Add(*linked->ToElement());
    return linked->ToElement();
  }

 private:
  static ChildIndex::Placed FirstOf(const ChildIndex& index, const std::string* value) {
    return value == nullptr ? ChildIndex::Placed{} : index.FirstPlaced(*value, false);
  }

  ChildIndex byUsername_;
  ChildIndex byId_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<UserTreeLookup> MakeIndexedUserTreeLookup(TiXmlElement& storedViews,
                                                          xml::EditJournal& edits) {
  return std::make_unique<IndexedUserTreeLookup>(storedViews, edits);
}

}  // namespace ambrel::merge
