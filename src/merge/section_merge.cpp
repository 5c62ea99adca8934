// The generic sections: entries replaced by "ID", removed through "Delete".
#include "merge/section_merge.h"

#include <memory>
#include <vector>

#include "ambrel/store_schema.h"
#include "merge/child_lookup.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// The delta entries of the row in its module containers; the number decides
// how the stored containers are looked up.
size_t CountDeltaEntries(const TiXmlElement& deltaRoot, const SectionRow& row) {
  size_t count = 0;
  for (const TiXmlElement* container = deltaRoot.FirstChildElement(row.container);
       container != nullptr; container = container->NextSiblingElement(row.container)) {
    if (IsModuleContainer(*container)) count += CountChildElements(*container, row.entry);
  }
  return count;
}

// One lookup per stored container of the row: the store normally holds one,
// but every one receives the entries.
std::vector<std::unique_ptr<ChildLookup>> StoredContainers(const SectionRow& row,
                                                           const MergeContext& context,
                                                           size_t questions) {
  std::vector<std::unique_ptr<ChildLookup>> lookups;
  if (context.storeRoot == nullptr) return lookups;
  const ChildKey key{row.entry, AMBREL_ID_ATTRIBUTE};
  for (TiXmlElement* container = context.storeRoot->FirstChildElement(row.container);
       container != nullptr; container = container->NextSiblingElement(row.container)) {
    lookups.push_back(std::make_unique<ChildLookup>(*container, key, context.lookupPolicy,
                                                    questions, context.edits));
  }
  return lookups;
}

// Merges one delta entry of the row into each stored container behind
// `storedContainers` (lookups keyed by the row's entry name and "ID").
void MergeSectionEntry(TiXmlElement& deltaEntry, const SectionRow& row,
                       const std::vector<std::unique_ptr<ChildLookup>>& storedContainers,
                       bool take) {
  const std::string* id = AttributeText(deltaEntry, AMBREL_ID_ATTRIBUTE);
  if (id == nullptr) return;
  const bool removal = row.honourDelete && ReadsNonZero(deltaEntry, AMBREL_DELETE_ATTRIBUTE);
  for (size_t i = 0; i < storedContainers.size(); ++i) {
    storedContainers[i]->RemoveFirst(*id);
    // Only the last container may take the delta's own entry: the others
    // copy it first.
    if (!removal)
      storedContainers[i]->AppendFromDelta(deltaEntry, take && i + 1 == storedContainers.size());
  }
}

}  // namespace

bool MergeSection(TiXmlElement& deltaRoot, const SectionRow& row, const MergeContext& context) {
  bool heldEntries = false;
  std::vector<std::unique_ptr<ChildLookup>> stored;
  for (TiXmlElement* container = deltaRoot.FirstChildElement(row.container); container != nullptr;
       container = container->NextSiblingElement(row.container)) {
    if (!IsModuleContainer(*container)) continue;
    TiXmlElement* entry = container->FirstChildElement(row.entry);
    if (entry == nullptr) continue;
    // Built once, at the first container with entries, and kept for the
    // later containers so that their entries find those merged before them.
    if (!heldEntries) stored = StoredContainers(row, context, CountDeltaEntries(deltaRoot, row));
    heldEntries = true;
    for (TiXmlElement* next = nullptr; entry != nullptr; entry = next) {
      // Taken first: a merged entry may leave the delta.
      next = entry->NextSiblingElement(row.entry);
      MergeSectionEntry(*entry, row, stored, context.takeDeltaElements);
    }
  }
  return heldEntries;
}

}  // namespace ambrel::merge
