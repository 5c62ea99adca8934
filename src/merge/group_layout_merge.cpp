// Groups and layouts: replaced whole by name, removed by a childless namesake.
#include "merge/group_layout_merge.h"

#include <memory>

#include "ambrel/store_schema.h"
#include "merge/child_lookup.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// How stored groups and layouts are identified.
constexpr ChildKey GroupKey{AMBREL_GROUP_ELEMENT, AMBREL_NAME_ATTRIBUTE, AMBREL_MAP_ATTRIBUTE};
constexpr ChildKey LayoutKey{AMBREL_LAYOUT_ELEMENT, AMBREL_NAME_ATTRIBUTE};

// Merges one delta element into its stored namesakes behind the lookup. A
// delta element without "Name" is ignored. With take the element stored is
// the delta's own, moved.
void MergeNamedElement(TiXmlElement& delta, const ChildKey& key, ChildLookup& stored, bool take) {
  const std::string* name = AttributeText(delta, AMBREL_NAME_ATTRIBUTE);
  if (name == nullptr) return;
  const bool variant =
      key.variantAttribute != nullptr && AttributeText(delta, key.variantAttribute) != nullptr;
  stored.RemoveNamesakes(*name, variant);
  if (HasChildNodes(delta)) stored.AppendFromDelta(delta, take);
}

// Merges the delta container's children named by the key, one by one, into
// the store root's first child element named `storedContainer`.
void MergeNamedContainer(TiXmlElement& deltaContainer, const char* storedContainer,
                         const ChildKey& key, const MergeContext& context) {
  if (context.storeRoot == nullptr) return;
  TiXmlElement* stored = context.storeRoot->FirstChildElement(storedContainer);
  if (stored == nullptr) return;
  ChildLookup lookup(*stored, key, context.lookupPolicy,
                     CountChildElements(deltaContainer, key.childName), context.edits);
  TiXmlElement* next = nullptr;
  for (TiXmlElement* delta = deltaContainer.FirstChildElement(key.childName); delta != nullptr;
       delta = next) {
    // Taken first: a merged element may leave the delta.
    next = delta->NextSiblingElement(key.childName);
    MergeNamedElement(*delta, key, lookup, context.takeDeltaElements);
  }
}

}  // namespace

void MergeGroups(TiXmlElement& deltaGroups, const MergeContext& context) {
  MergeNamedContainer(deltaGroups, AMBREL_GROUPS_ELEMENT, GroupKey, context);
}

void MergeLayouts(TiXmlElement& deltaLayouts, const MergeContext& context) {
  MergeNamedContainer(deltaLayouts, AMBREL_LAYOUTS_ELEMENT, LayoutKey, context);
}

}  // namespace ambrel::merge
