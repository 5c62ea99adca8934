// The indexed AccountTrees: a child index over the stored "UserViews" by
// "Username" and by "ID", and one over the "UserGroupViews" by "ID", built
// once per "Users" list. A tree taken through one key leaves the chain of
// the other too. Every operation acts on all trees of one value, so the
// order inside a chain does not matter, and renamed trees are added again
// at the end of the chain of their new name.
#include <string_view>
#include <vector>

#include "merge/account_trees.h"
#include "merge/child_index.h"

namespace ambrel::merge {
namespace {

constexpr ChildKey UserTreeKey{UserTreeName, "Username", nullptr, "ID"};
constexpr ChildKey UserGroupTreeKey{UserGroupTreeName, "ID"};

class IndexedAccountTrees final : public AccountTrees {
 public:
  IndexedAccountTrees(TiXmlElement& storedViews, xml::EditJournal& edits)
      : userTrees_(storedViews, UserTreeKey), groupTrees_(storedViews, UserGroupTreeKey),
        edits_(edits) {}

  bool RenameUserTrees(const std::string& username, const std::string& newUsername) override {
    std::vector<TiXmlElement*> trees;
    userTrees_.TakeAll(username, false, trees);
    for (TiXmlElement* tree : trees) {
      edits_.SetAttribute(*tree, "Username", newUsername);
      userTrees_.Add(*tree);
    }
    return !trees.empty();
  }

  bool DropUserTrees(const std::string& username) override {
    return Drop(userTrees_, username, ChildIndex::Key);
  }

  bool DropTreesById(const char* treeName, const std::string& id) override {
    const std::string_view name = treeName;
    if (name == UserTreeName) return Drop(userTrees_, id, ChildIndex::AlternateKey);
    if (name == UserGroupTreeName) return Drop(groupTrees_, id, ChildIndex::Key);
    return false;
  }

 private:
  bool Drop(ChildIndex& index, const std::string& value, ChildIndex::Attribute attribute) {
    std::vector<TiXmlElement*> trees;
    index.TakeAll(value, false, trees, attribute);
    for (TiXmlElement* tree : trees) edits_.Remove(index.parent(), tree);
    return !trees.empty();
  }

  ChildIndex userTrees_;
  ChildIndex groupTrees_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<AccountTrees> MakeIndexedAccountTrees(TiXmlElement& storedViews,
                                                      xml::EditJournal& edits) {
  return std::make_unique<IndexedAccountTrees>(storedViews, edits);
}

}  // namespace ambrel::merge
