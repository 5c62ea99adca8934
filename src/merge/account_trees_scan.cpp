// The plain-scan AccountTrees: every change walks the stored trees of its
// name in document order. This is the reference behaviour that the index
// reproduces.
#include "merge/account_trees.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// Walks the stored children of one element name, compares one attribute as an exact byte string
// and hands every match to the edit journal. Both drop methods are thin calls to DropWhere;
// renaming has its own loop because it changes an attribute and unlinks nothing. No state is kept
// between calls beyond the two references, so each call sees the document as it then stands, and
// both referents must outlive the object.
class ScanningAccountTrees final : public AccountTrees {
 public:
  ScanningAccountTrees(TiXmlElement& storedViews, xml::EditJournal& edits)
      : storedViews_(storedViews), edits_(edits) {}

  bool RenameUserTrees(const std::string& username, const std::string& newUsername) override {
    bool matched = false;
    for (TiXmlElement* tree = storedViews_.FirstChildElement(UserTreeName); tree != nullptr;
         tree = tree->NextSiblingElement(UserTreeName)) {
      if (HasValue(*tree, "Username", username)) {
        edits_.SetAttribute(*tree, "Username", newUsername);
        // The walk goes on after a match, so all trees of that user are renamed. The result
        // reports a match, not a difference: renaming a user to the same name still gives true.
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
    // A tree without the attribute never matches, not even an empty value.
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
        edits_.Remove(storedViews_, tree);
        removed = true;
      }
    }
    return removed;
  }

  TiXmlElement& storedViews_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<AccountTrees> MakeScanningAccountTrees(TiXmlElement& storedViews,
                                                       xml::EditJournal& edits) {
  return std::make_unique<ScanningAccountTrees>(storedViews, edits);
}

}  // namespace ambrel::merge
