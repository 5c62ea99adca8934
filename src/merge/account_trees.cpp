// The plain scan over the stored account trees, and the choice of lookup.
#include "merge/account_trees.h"

#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

class ScanningAccountTrees final : public AccountTrees {
 public:
  explicit ScanningAccountTrees(TiXmlElement& storedViews) : storedViews_(storedViews) {}

  bool RenameUserTrees(const std::string& username, const std::string& newUsername) override {
    bool matched = false;
    for (TiXmlElement* tree = storedViews_.FirstChildElement(UserTreeName); tree != nullptr;
         tree = tree->NextSiblingElement(UserTreeName)) {
      if (HasValue(*tree, "Username", username)) {
        tree->SetAttribute(std::string("Username"), newUsername);
        matched = true;
      }
    }
    return matched;
  }

  bool DropUserTrees(const std::string& username) override {
    return DropWhere(UserTreeName, "Username", username);
  }

  bool DropTreesById(const char* treeName, const std::string& id) override {
    return DropWhere(treeName, "ID", id);
  }

 private:
  static bool HasValue(const TiXmlElement& tree, const char* attribute, const std::string& value) {
    const std::string* stored = AttributeText(tree, attribute);
    return stored != nullptr && *stored == value;
  }

  bool DropWhere(const char* treeName, const char* attribute, const std::string& value) {
    bool removed = false;
    TiXmlElement* next = nullptr;
    for (TiXmlElement* tree = storedViews_.FirstChildElement(treeName); tree != nullptr;
         tree = next) {
      // Taken before the tree is possibly destroyed.
      next = tree->NextSiblingElement(treeName);
      if (HasValue(*tree, attribute, value)) {
        storedViews_.RemoveChild(tree);
        removed = true;
      }
    }
    return removed;
  }

  TiXmlElement& storedViews_;
};

}  // namespace

std::unique_ptr<AccountTrees> MakeScanningAccountTrees(TiXmlElement& storedViews) {
  return std::make_unique<ScanningAccountTrees>(storedViews);
}

std::unique_ptr<AccountTrees> MakeAccountTrees(TiXmlElement& storedViews, LookupPolicy policy,
                                               size_t questions) {
  if (ShouldIndex(policy, questions)) return MakeIndexedAccountTrees(storedViews);
  return MakeScanningAccountTrees(storedViews);
}

}  // namespace ambrel::merge
