// Groups and layouts: replaced whole by name, removed by a childless namesake.
#include "merge/group_layout_merge.h"

#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

void MergeNamedElement(const TiXmlElement& delta, const ChildKey& key, ChildLookup& stored,
                       bool take) {
  const std::string* name = AttributeText(delta, "Name");
  if (name == nullptr) return;
  const bool variant =
      key.variantAttribute != nullptr && AttributeText(delta, key.variantAttribute) != nullptr;
  stored.RemoveNamesakes(*name, variant);
  if (HasChildNodes(delta)) stored.AppendFromDelta(delta, take);
}

using ElementMerge = void (*)(const TiXmlElement& delta, ChildLookup& stored, bool take);

// Merges the delta container's children named by the key, one by one with
// `merge`, into the store root's first child element named `storedContainer`.
void MergeNamedContainer(const TiXmlElement& deltaContainer, const char* storedContainer,
                         const ChildKey& key, ElementMerge merge, const MergeContext& context) {
  if (context.storeRoot == nullptr) return;
  TiXmlElement* stored = context.storeRoot->FirstChildElement(storedContainer);
  if (stored == nullptr) return;
  const std::unique_ptr<ChildLookup> lookup =
      MakeChildLookup(*stored, key, context.lookup,
                      CountChildElements(deltaContainer, key.childName), context.edits);
  const TiXmlElement* next = nullptr;
  for (const TiXmlElement* delta = deltaContainer.FirstChildElement(key.childName);
       delta != nullptr; delta = next) {
    // Taken first: a merged element may leave the delta.
    next = delta->NextSiblingElement(key.childName);
    merge(*delta, *lookup, context.takeDeltaElements);
  }
}

}  // namespace

void MergeGroup(const TiXmlElement& deltaGroup, ChildLookup& storedGroups, bool take) {
  MergeNamedElement(deltaGroup, GroupKey, storedGroups, take);
}

void MergeLayout(const TiXmlElement& deltaLayout, ChildLookup& storedLayouts, bool take) {
  MergeNamedElement(deltaLayout, LayoutKey, storedLayouts, take);
}

void MergeGroups(const TiXmlElement& deltaGroups, const MergeContext& context) {
  MergeNamedContainer(deltaGroups, "Groups", GroupKey, &MergeGroup, context);
}

void MergeLayouts(const TiXmlElement& deltaLayouts, const MergeContext& context) {
  MergeNamedContainer(deltaLayouts, "Layouts", LayoutKey, &MergeLayout, context);
}

}  // namespace ambrel::merge
