// The per-parent lookups of one merge of view trees.
#include "merge/view_tree_lookups.h"

#include <cstring>

namespace ambrel::merge {

ChildLookup& ViewTreeLookups::For(TiXmlElement& storedParent, const ChildKey& key,
                                  size_t questions) {
  std::vector<Entry>& entries = byParent_[&storedParent];
  Entry* entry = nullptr;
  for (Entry& candidate : entries) {
    if (std::strcmp(candidate.childName, key.childName) == 0) entry = &candidate;
  }
  if (entry == nullptr) entry = &entries.emplace_back(Entry{key.childName, nullptr});
  // Questions add up over repeated visits to a parent: under Automatic, two delta folders of the
  // same name with 3 views each give 3, a scan, then 6, an index.
  entry->questions += questions;
  const bool index = ShouldIndex(context_.lookupPolicy, entry->questions);
  // The scan keeps no state, so an index may take its place at any time.
  if (entry->lookup == nullptr || (index && !entry->indexed)) {
    // This destroys the previous lookup, so a reference from an earlier call for the same parent
    // and key must no longer be in use.
    entry->lookup =
        MakeChildLookup(storedParent, key, context_.lookupPolicy, entry->questions, context_.edits);
    entry->indexed = index;
  }
  return *entry->lookup;
}

// Must run while the folder and its subtree still exist, since it walks them. Entries are keyed by
// address, so one left behind could be mistaken for that of a later element.
void ViewTreeLookups::Forget(const TiXmlElement& folder) {
  if (byParent_.empty()) return;
  std::vector<const TiXmlElement*> pending{&folder};
  while (!pending.empty()) {
    const TiXmlElement* element = pending.back();
    pending.pop_back();
    byParent_.erase(element);
    for (const TiXmlElement* child = element->FirstChildElement("Folder"); child != nullptr;
         child = child->NextSiblingElement("Folder")) {
      pending.push_back(child);
    }
  }
}

}  // namespace ambrel::merge
