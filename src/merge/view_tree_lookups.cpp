// The per-parent lookups of one merge of view trees.
#include "merge/view_tree_lookups.h"

#include <cstring>

#include "ambrel/store_schema.h"

namespace ambrel::merge {

ChildLookup& ViewTreeLookups::For(TiXmlElement& storedParent, const ChildKey& key,
                                  size_t questions) {
  std::vector<Entry>& entries = byParent_[&storedParent];
  Entry* entry = nullptr;
  for (Entry& candidate : entries) {
    if (std::strcmp(candidate.childName, key.childName) == 0) entry = &candidate;
  }
  if (entry == nullptr) {
    // Held by pointer, so the reference returned stays good when this list or the map grows while
    // MergeLevel recurses into folders.
    auto lookup = std::make_unique<ChildLookup>(storedParent, key, context_.lookupPolicy, questions,
                                                context_.edits);
    entry = &entries.emplace_back(Entry{key.childName, std::move(lookup)});
  } else if (ShouldIndex(context_.lookupPolicy, entry->questions + questions)) {
    // Under Automatic, a call with three questions scans; a second with two makes 5 > 4 and
    // switches the same lookup to an index.
    entry->lookup->Index();
  }
  entry->questions += questions;
  return *entry->lookup;
}

// Lookups are keyed by address, so one left behind could be handed to a new folder placed at the
// same address. The walk reads the folder's children, so it must run while they still exist.
void ViewTreeLookups::Forget(const TiXmlElement& folder) {
  if (byParent_.empty()) return;
  std::vector<const TiXmlElement*> pending{&folder};
  while (!pending.empty()) {
    const TiXmlElement* element = pending.back();
    pending.pop_back();
    byParent_.erase(element);
    for (const TiXmlElement* child = element->FirstChildElement(AMBREL_FOLDER_ELEMENT);
         child != nullptr; child = child->NextSiblingElement(AMBREL_FOLDER_ELEMENT)) {
      pending.push_back(child);
    }
  }
}

}  // namespace ambrel::merge
