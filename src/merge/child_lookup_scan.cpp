// The plain-scan ChildLookup: every question walks the parent's children of
// the lookup's name in document order. This is the reference behaviour that
// the index reproduces.
#include <cassert>

#include "merge/child_lookup.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// Answers each question by walking the live siblings, with no cache to keep in step with the
// document; the price is a walk per call. Matches and VariantOf decide which child is meant, and
// every change to the parent goes through the edit journal. RemoveNamesakes does its own walk,
// since it must treat keyless children differently from those with another key.
class ScanningChildLookup final : public ChildLookup {
 public:
  ScanningChildLookup(TiXmlElement& parent, const ChildKey& key, xml::EditJournal& edits)
      : parent_(parent), key_(key), edits_(edits) {}

  TiXmlElement* First(const std::string& key, bool variant) override {
    for (TiXmlElement* child = parent_.FirstChildElement(key_.childName); child != nullptr;
         child = child->NextSiblingElement(key_.childName)) {
      FetchNextSibling(*child);
      if (Matches(*child, key, variant)) return child;
    }
    return nullptr;
  }

  void RemoveFirst(const std::string& key, bool variant) override {
    // Later children of the same key stay, and the next one becomes the first match.
    if (TiXmlElement* child = First(key, variant)) edits_.Remove(parent_, child);
  }

  void RemoveNamesakes(const std::string& key, bool variant,
                       const std::function<void(const TiXmlElement&)>* beforeRemoval) override {
    TiXmlElement* next = nullptr;
    for (TiXmlElement* child = parent_.FirstChildElement(key_.childName); child != nullptr;
         child = next) {
      // Taken before the child is possibly destroyed.
      next = child->NextSiblingElement(key_.childName);
      const std::string* childKey = AttributeText(*child, key_.keyAttribute);
      // A missing key attribute leads to removal whatever key was asked for; an empty value is
      // still a key and is compared.
      if (childKey == nullptr) {
        edits_.Remove(parent_, child);
      } else if (*childKey == key && VariantOf(*child) == variant) {
        // The callback must leave the siblings alone: next is already chosen, and removing it
        // could leave the walk on a destroyed element.
        if (beforeRemoval != nullptr) (*beforeRemoval)(*child);
        edits_.Remove(parent_, child);
      }
    }
  }

  TiXmlElement* AppendCopy(const TiXmlElement& element) override {
    // An element of another name would be linked but never found again by these walks. The check
    // exists only in builds with assertions on.
    assert(element.ValueStr() == key_.childName);
    TiXmlNode* copy = edits_.Append(parent_, element.Clone());
    return copy != nullptr ? copy->ToElement() : nullptr;
  }

  TiXmlElement* AppendTaken(TiXmlElement& element) override {
    assert(element.ValueStr() == key_.childName);
    TiXmlElement* moved = edits_.Move(parent_, &element)->ToElement();
    return moved;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> element) override {
    assert(element->ValueStr() == key_.childName);
    TiXmlNode* linked = edits_.Append(parent_, element.release());
    return linked != nullptr ? linked->ToElement() : nullptr;
  }

 private:
  bool VariantOf(const TiXmlElement& child) const {
    // With no variant attribute in the key this is false for every child, so asking for variant
    // true then matches nothing.
    return key_.variantAttribute != nullptr &&
           AttributeText(child, key_.variantAttribute) != nullptr;
  }

  bool Matches(const TiXmlElement& child, const std::string& key, bool variant) const {
    const std::string* childKey = AttributeText(child, key_.keyAttribute);
    return childKey != nullptr && *childKey == key && VariantOf(child) == variant;
  }

  TiXmlElement& parent_;
  // The struct is copied, but its names are bare pointers, so the strings behind them must outlive
  // the lookup.
  const ChildKey key_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<ChildLookup> MakeScanningChildLookup(TiXmlElement& parent, const ChildKey& key,
                                                     xml::EditJournal& edits) {
  return std::make_unique<ScanningChildLookup>(parent, key, edits);
}

}  // namespace ambrel::merge
