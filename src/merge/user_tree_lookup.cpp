// The user tree lookup, by scan or by index.
#include "merge/user_tree_lookup.h"

#include "ambrel/store_schema.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

constexpr ChildKey UserTreeKey{AMBREL_USER_VIEWS_ELEMENT, AMBREL_USERNAME_ATTRIBUTE, nullptr,
                               AMBREL_ID_ATTRIBUTE};

// A value missing on either side is no match, so a delta tree with only "Username" does not match
// a stored one merely because both lack "ID".
bool SameValue(const std::string* stored, const std::string* delta) {
  return stored != nullptr && delta != nullptr && *stored == *delta;
}

ChildIndex::Placed FirstOf(const ChildIndex& index, const std::string* value,
                           ChildIndex::Attribute attribute) {
  return value == nullptr ? ChildIndex::Placed{} : index.FirstPlaced(*value, false, attribute);
}

}  // namespace

UserTreeLookup::UserTreeLookup(TiXmlElement& storedViews, LookupPolicy policy, size_t questions,
                               xml::EditJournal& edits)
    : storedViews_(storedViews), edits_(edits) {
  // Indexes the trees stored at this moment. Under Automatic, four questions still scan and five
  // build the index.
  if (ShouldIndex(policy, questions)) index_.emplace(storedViews, UserTreeKey);
}

TiXmlElement* UserTreeLookup::First(const std::string* username, const std::string* id) const {
  return index_ ? IndexFirst(username, id) : ScanFirst(username, id);
}

TiXmlElement* UserTreeLookup::Append(std::unique_ptr<TiXmlElement> tree) {
  TiXmlNode* linked = edits_.Append(storedViews_, tree.release());
  if (linked == nullptr) return nullptr;
  // Later delta trees of the same user must find the tree just linked, or each would create
  // another. The scan needs no such step, as it reads the stored children afresh for every
  // question.
  if (index_) index_->Add(*linked->ToElement());
  return linked->ToElement();
}

// The reference: every question walks the stored trees in document order.
TiXmlElement* UserTreeLookup::ScanFirst(const std::string* username, const std::string* id) const {
  for (TiXmlElement* tree = storedViews_.FirstChildElement(AMBREL_USER_VIEWS_ELEMENT);
       tree != nullptr; tree = tree->NextSiblingElement(AMBREL_USER_VIEWS_ELEMENT)) {
    if (SameValue(AttributeText(*tree, AMBREL_USERNAME_ATTRIBUTE), username) ||
        SameValue(AttributeText(*tree, AMBREL_ID_ATTRIBUTE), id)) {
      return tree;
    }
  }
  return nullptr;
}

// The earlier of the first tree by "Username" and the first by "ID" is the
// first a scan would find.
TiXmlElement* UserTreeLookup::IndexFirst(const std::string* username, const std::string* id) const {
  const ChildIndex::Placed byUsername = FirstOf(*index_, username, ChildIndex::Key);
  const ChildIndex::Placed byId = FirstOf(*index_, id, ChildIndex::AlternateKey);
  // If "Username" first matches the third tree and "ID" the first, the "ID" match wins. A tree
  // matched by both has equal places, so either child serves. This relies on a missing match never
  // comparing earlier than a real one.
  return byUsername.place < byId.place ? byUsername.child : byId.child;
}

}  // namespace ambrel::merge
