// The plain-scan UserTreeLookup: every question walks the stored "UserViews"
// in document order. This is the reference behaviour that the index
// reproduces.
#include "merge/element_reading.h"
#include "merge/user_tree_lookup.h"

namespace ambrel::merge {
namespace {

// A missing value on either side never matches, so a stored tree without "ID" is not found by a
// delta without one; two empty values do match.
bool SameValue(const std::string* stored, const std::string* delta) {
  return stored != nullptr && delta != nullptr && *stored == *delta;
}

class ScanningUserTreeLookup final : public UserTreeLookup {
 public:
  ScanningUserTreeLookup(TiXmlElement& storedViews, xml::EditJournal& edits)
      : storedViews_(storedViews), edits_(edits) {}

  TiXmlElement* First(const std::string* username, const std::string* id) override {
    for (TiXmlElement* tree = storedViews_.FirstChildElement("UserViews"); tree != nullptr;
         tree = tree->NextSiblingElement("UserViews")) {
      // Both attributes are tested on each tree, so document order decides and "Username" has no
      // precedence: asked for "ann" and "7", a tree with ID 7 wins over a later one with Username
      // "ann".
      if (SameValue(AttributeText(*tree, "Username"), username) ||
          SameValue(AttributeText(*tree, "ID"), id)) {
        return tree;
      }
    }
    return nullptr;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree) override {
    // Ownership leaves the unique_ptr here, so only the returned node is used afterwards. Nothing
    // needs registering: the next First walks the children again and meets the new tree.
    TiXmlNode* linked = edits_.Append(storedViews_, tree.release());
    return linked != nullptr ? linked->ToElement() : nullptr;
  }

 private:
  TiXmlElement& storedViews_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<UserTreeLookup> MakeScanningUserTreeLookup(TiXmlElement& storedViews,
                                                           xml::EditJournal& edits) {
  return std::make_unique<ScanningUserTreeLookup>(storedViews, edits);
}

}  // namespace ambrel::merge
