// The plain-scan user tree lookup, and the choice between scan and index.
#include "merge/user_tree_lookup.h"

#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

bool SameValue(const std::string* stored, const std::string* delta) {
  return stored != nullptr && delta != nullptr && *stored == *delta;
}

class ScanningUserTreeLookup final : public UserTreeLookup {
 public:
  explicit ScanningUserTreeLookup(TiXmlElement& storedViews) : storedViews_(storedViews) {}

  TiXmlElement* First(const std::string* username, const std::string* id) override {
    for (TiXmlElement* tree = storedViews_.FirstChildElement("UserViews"); tree != nullptr;
         tree = tree->NextSiblingElement("UserViews")) {
      if (SameValue(AttributeText(*tree, "Username"), username) ||
          SameValue(AttributeText(*tree, "ID"), id)) {
        return tree;
      }
    }
    return nullptr;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree) override {
    TiXmlNode* linked = storedViews_.LinkEndChild(tree.release());
    return linked != nullptr ? linked->ToElement() : nullptr;
  }

 private:
  TiXmlElement& storedViews_;
};

}  // namespace

std::unique_ptr<UserTreeLookup> MakeScanningUserTreeLookup(TiXmlElement& storedViews) {
  return std::make_unique<ScanningUserTreeLookup>(storedViews);
}

std::unique_ptr<UserTreeLookup> MakeUserTreeLookup(TiXmlElement& storedViews, LookupPolicy policy,
                                                   size_t questions) {
  if (ShouldIndex(policy, questions)) return MakeIndexedUserTreeLookup(storedViews);
  return MakeScanningUserTreeLookup(storedViews);
}

}  // namespace ambrel::merge
