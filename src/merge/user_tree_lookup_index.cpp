// The indexed UserTreeLookup. MergeViews only finds and creates user trees,
// never removes one, and creates them at the end of the container; so the
// first tree of each "Username" and of each "ID", with its position, is all a
// question needs, and a tree created later never displaces an earlier one.
#include <unordered_map>

#include "merge/element_reading.h"
#include "merge/user_tree_lookup.h"

namespace ambrel::merge {
namespace {

class IndexedUserTreeLookup final : public UserTreeLookup {
 public:
  IndexedUserTreeLookup(TiXmlElement& storedViews, xml::EditJournal& edits)
      : storedViews_(storedViews), edits_(edits) {
    for (TiXmlElement* tree = storedViews.FirstChildElement("UserViews"); tree != nullptr;
         tree = tree->NextSiblingElement("UserViews")) {
      Register(tree);
    }
  }

  TiXmlElement* First(const std::string* username, const std::string* id) override {
    const Found* byUsername = Find(firstByUsername_, username);
    const Found* byId = Find(firstById_, id);
    if (byUsername == nullptr) return byId == nullptr ? nullptr : byId->tree;
    if (byId == nullptr) return byUsername->tree;
    return byUsername->position < byId->position ? byUsername->tree : byId->tree;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree) override {
    TiXmlNode* linked = edits_.Append(storedViews_, tree.release());
    if (linked == nullptr) return nullptr;
    Register(linked->ToElement());
    return linked->ToElement();
  }

 private:
  struct Found {
    size_t position;  // among the container's "UserViews", in document order
    TiXmlElement* tree;
  };
  using FirstTrees = std::unordered_map<std::string, Found>;

  static const Found* Find(const FirstTrees& trees, const std::string* value) {
    if (value == nullptr) return nullptr;
    const auto found = trees.find(*value);
    return found == trees.end() ? nullptr : &found->second;
  }

  // The tree must be the container's last "UserViews"; emplace keeps an
  // earlier tree of the same value.
  void Register(TiXmlElement* tree) {
    const Found found{nextPosition_++, tree};
    if (const std::string* username = AttributeText(*tree, "Username")) {
      firstByUsername_.emplace(*username, found);
    }
    if (const std::string* id = AttributeText(*tree, "ID")) firstById_.emplace(*id, found);
  }

  TiXmlElement& storedViews_;
  xml::EditJournal& edits_;
  size_t nextPosition_ = 0;
  FirstTrees firstByUsername_;
  FirstTrees firstById_;
};

}  // namespace

std::unique_ptr<UserTreeLookup> MakeIndexedUserTreeLookup(TiXmlElement& storedViews,
                                                          xml::EditJournal& edits) {
  return std::make_unique<IndexedUserTreeLookup>(storedViews, edits);
}

}  // namespace ambrel::merge
