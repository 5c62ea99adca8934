// The child lookup, by scan or by index.
#include "merge/child_lookup.h"

#include <cassert>
#include <vector>

#include "merge/element_reading.h"

namespace ambrel::merge {

ChildLookup::ChildLookup(TiXmlElement& parent, const ChildKey& key, LookupPolicy policy,
                         size_t questions, xml::EditJournal& edits)
    : parent_(parent), key_(key), edits_(edits) {
  if (ShouldIndex(policy, questions)) Index();
}

void ChildLookup::Index() {
  if (!index_) index_ = std::make_unique<ChildIndex>(parent_, key_);
}

TiXmlElement* ChildLookup::First(const std::string& key, bool variant) {
  if (index_) return index_->First(key, variant);
  // The reference: a walk of the children in document order.
  const std::string_view name(key_.childName);
  for (TiXmlElement* child = NamedElementFrom(parent_.FirstChild(), name); child != nullptr;
       child = NamedElementFrom(child->NextSibling(), name)) {
    FetchNextSibling(*child);
    if (Matches(*child, key, variant)) return child;
  }
  return nullptr;
}

void ChildLookup::RemoveFirst(const std::string& key, bool variant) {
  // Taken from the index first: an unrecorded removal destroys the child,
  // whose key the index reads. Should the removal throw, the index is
  // behind the document, and the merge call that owns it ends with it.
  TiXmlElement* first = index_ ? index_->TakeFirst(key, variant) : First(key, variant);
  if (first != nullptr) edits_.Remove(parent_, first);
}

void ChildLookup::RemoveNamesakes(const std::string& key, bool variant,
                                  const std::function<void(const TiXmlElement&)>* beforeRemoval) {
  if (index_) {
    std::vector<TiXmlElement*> namesakes;
    index_->TakeAll(key, variant, namesakes);
    for (TiXmlElement* namesake : namesakes) {
      if (beforeRemoval != nullptr) (*beforeRemoval)(*namesake);
      edits_.Remove(parent_, namesake);
    }
    std::vector<TiXmlElement*> keyless;
    index_->TakeKeyless(keyless);
    for (TiXmlElement* child : keyless) edits_.Remove(parent_, child);
    return;
  }
  const std::string_view name(key_.childName);
  TiXmlElement* next = nullptr;
  for (TiXmlElement* child = NamedElementFrom(parent_.FirstChild(), name); child != nullptr;
       child = next) {
    // Taken before the child is possibly destroyed.
    next = NamedElementFrom(child->NextSibling(), name);
    const std::string* childKey = AttributeText(*child, key_.keyAttribute);
    if (childKey == nullptr) {
      edits_.Remove(parent_, child);
    } else if (*childKey == key && VariantOf(*child) == variant) {
      if (beforeRemoval != nullptr) (*beforeRemoval)(*child);
      edits_.Remove(parent_, child);
    }
  }
}

TiXmlElement* ChildLookup::AppendCopy(const TiXmlElement& element) {
  assert(element.ValueStr() == key_.childName);
  return Added(edits_.Append(parent_, element.Clone()));
}

TiXmlElement* ChildLookup::AppendTaken(TiXmlElement& element) {
  assert(element.ValueStr() == key_.childName);
  return Added(edits_.Move(parent_, &element));
}

TiXmlElement* ChildLookup::Append(std::unique_ptr<TiXmlElement> element) {
  assert(element->ValueStr() == key_.childName);
  return Added(edits_.Append(parent_, element.release()));
}

TiXmlElement* ChildLookup::Added(TiXmlNode* linked) {
  if (linked == nullptr) return nullptr;
  if (index_) index_->Add(*linked->ToElement());
  return linked->ToElement();
}

bool ChildLookup::VariantOf(const TiXmlElement& child) const {
  return key_.variantAttribute != nullptr && AttributeText(child, key_.variantAttribute) != nullptr;
}

bool ChildLookup::Matches(const TiXmlElement& child, const std::string& key, bool variant) const {
  const std::string* childKey = AttributeText(child, key_.keyAttribute);
  return childKey != nullptr && *childKey == key && VariantOf(child) == variant;
}

}  // namespace ambrel::merge
