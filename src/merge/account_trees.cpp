// The account trees, changed by scan or through indexes.
#include "merge/account_trees.h"

#include <string_view>
#include <vector>

#include "ambrel/store_schema.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

constexpr ChildKey UserTreeKey{AMBREL_USER_VIEWS_ELEMENT, AMBREL_USERNAME_ATTRIBUTE, nullptr,
                               AMBREL_ID_ATTRIBUTE};
constexpr ChildKey UserGroupTreeKey{AMBREL_USER_GROUP_VIEWS_ELEMENT, AMBREL_ID_ATTRIBUTE};

bool HasValue(const TiXmlElement& tree, const char* attribute, const std::string& value) {
  const std::string* stored = AttributeText(tree, attribute);
  return stored != nullptr && *stored == value;
}

}  // namespace

AccountTrees::Indexes::Indexes(TiXmlElement& storedViews)
    : userTrees(storedViews, UserTreeKey), groupTrees(storedViews, UserGroupTreeKey) {}

AccountTrees::AccountTrees(TiXmlElement& storedViews, LookupPolicy policy, size_t questions,
                           xml::EditJournal& edits)
    : storedViews_(storedViews), edits_(edits) {
  if (ShouldIndex(policy, questions)) indexes_.emplace(storedViews);
}

bool AccountTrees::RenameUserTrees(const std::string& username, const std::string& newUsername) {
  if (indexes_) {
    std::vector<TiXmlElement*> trees;
    indexes_->userTrees.TakeAll(username, false, trees);
    for (TiXmlElement* tree : trees) {
      edits_.SetAttribute(*tree, AMBREL_USERNAME_ATTRIBUTE, newUsername);
      indexes_->userTrees.Add(*tree);
    }
    return !trees.empty();
  }
  bool matched = false;
  for (TiXmlElement* tree = storedViews_.FirstChildElement(AMBREL_USER_VIEWS_ELEMENT);
       tree != nullptr; tree = tree->NextSiblingElement(AMBREL_USER_VIEWS_ELEMENT)) {
    if (HasValue(*tree, AMBREL_USERNAME_ATTRIBUTE, username)) {
      edits_.SetAttribute(*tree, AMBREL_USERNAME_ATTRIBUTE, newUsername);
      matched = true;
    }
  }
  return matched;
}

bool AccountTrees::RemoveUserTrees(const std::string& username) {
  if (indexes_) return RemoveTaken(indexes_->userTrees, username, ChildIndex::Key);
  return RemoveWhere(AMBREL_USER_VIEWS_ELEMENT, AMBREL_USERNAME_ATTRIBUTE, username);
}

bool AccountTrees::RemoveTreesById(const char* treeName, const std::string& id) {
  if (!indexes_) return RemoveWhere(treeName, AMBREL_ID_ATTRIBUTE, id);
  const std::string_view name = treeName;
  if (name == AMBREL_USER_VIEWS_ELEMENT)
    return RemoveTaken(indexes_->userTrees, id, ChildIndex::AlternateKey);
  if (name == AMBREL_USER_GROUP_VIEWS_ELEMENT)
    return RemoveTaken(indexes_->groupTrees, id, ChildIndex::Key);
  return false;
}

// The reference: walks the stored trees of that name in document order.
bool AccountTrees::RemoveWhere(const char* treeName, const char* attribute,
                               const std::string& value) {
  bool removed = false;
  TiXmlElement* next = nullptr;
  for (TiXmlElement* tree = storedViews_.FirstChildElement(treeName); tree != nullptr;
       tree = next) {
    // Taken before the tree is possibly destroyed.
    next = tree->NextSiblingElement(treeName);
    if (HasValue(*tree, attribute, value)) {
      edits_.Remove(storedViews_, tree);
      removed = true;
    }
  }
  return removed;
}

bool AccountTrees::RemoveTaken(ChildIndex& index, const std::string& value,
                               ChildIndex::Attribute attribute) {
  std::vector<TiXmlElement*> trees;
  index.TakeAll(value, false, trees, attribute);
  for (TiXmlElement* tree : trees) edits_.Remove(storedViews_, tree);
  return !trees.empty();
}

}  // namespace ambrel::merge
