// The indexed AccountTrees: the stored "UserViews" by "Username" and by "ID",
// and the "UserGroupViews" by "ID", built once per "Users" list. Every
// operation acts on all trees of one value, so the order inside a value's
// list does not matter.
//
// A user tree is listed under both its "Username" and its "ID"; removing it
// through one list leaves it in the other, so removed trees are remembered
// and skipped there. Their addresses cannot come back as other trees: no
// tree is created while the lists are in use.
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "merge/account_trees.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

class IndexedAccountTrees final : public AccountTrees {
 public:
  IndexedAccountTrees(TiXmlElement& storedViews, xml::EditJournal& edits)
      : storedViews_(storedViews), edits_(edits) {
    for (TiXmlElement* tree = storedViews.FirstChildElement(UserTreeName); tree != nullptr;
         tree = tree->NextSiblingElement(UserTreeName)) {
      if (const std::string* username = AttributeText(*tree, "Username")) {
        userTreesByName_[*username].push_back(tree);
      }
      if (const std::string* id = AttributeText(*tree, "ID")) userTreesById_[*id].push_back(tree);
    }
    for (TiXmlElement* tree = storedViews.FirstChildElement(UserGroupTreeName); tree != nullptr;
         tree = tree->NextSiblingElement(UserGroupTreeName)) {
      if (const std::string* id = AttributeText(*tree, "ID")) groupTreesById_[*id].push_back(tree);
    }
  }

  bool RenameUserTrees(const std::string& username, const std::string& newUsername) override {
    const std::vector<TiXmlElement*> trees = Take(userTreesByName_, username);
    bool matched = false;
    for (TiXmlElement* tree : trees) {
      edits_.SetAttribute(*tree, "Username", newUsername);
      userTreesByName_[newUsername].push_back(tree);
      matched = true;
    }
    return matched;
  }

  bool DropUserTrees(const std::string& username) override {
    return Drop(Take(userTreesByName_, username));
  }

  bool DropTreesById(const char* treeName, const std::string& id) override {
    const std::string_view name = treeName;
    if (name == UserTreeName) return Drop(Take(userTreesById_, id));
    if (name == UserGroupTreeName) return Drop(Take(groupTreesById_, id));
    return false;
  }

 private:
  using TreesByValue = std::unordered_map<std::string, std::vector<TiXmlElement*>>;

  // Removes the value's list and answers the trees in it still stored.
  std::vector<TiXmlElement*> Take(TreesByValue& trees, const std::string& value) {
    std::vector<TiXmlElement*> stored;
    const auto found = trees.find(value);
    if (found == trees.end()) return stored;
    for (TiXmlElement* tree : found->second) {
      if (removed_.count(tree) == 0) stored.push_back(tree);
    }
    trees.erase(found);
    return stored;
  }

  bool Drop(const std::vector<TiXmlElement*>& trees) {
    for (TiXmlElement* tree : trees) {
      removed_.insert(tree);
      edits_.Remove(storedViews_, tree);
    }
    return !trees.empty();
  }

  TiXmlElement& storedViews_;
  xml::EditJournal& edits_;
  TreesByValue userTreesByName_;
  TreesByValue userTreesById_;
  TreesByValue groupTreesById_;
  std::unordered_set<const TiXmlElement*> removed_;
};

}  // namespace

std::unique_ptr<AccountTrees> MakeIndexedAccountTrees(TiXmlElement& storedViews,
                                                      xml::EditJournal& edits) {
  return std::make_unique<IndexedAccountTrees>(storedViews, edits);
}

}  // namespace ambrel::merge
