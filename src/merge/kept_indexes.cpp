// The choice, per container, between a scan and the index kept for it.
#include "merge/kept_indexes.h"

#include <cstring>

namespace ambrel::merge {

ChildIndex* KeptIndexes::For(TiXmlElement& parent, const ChildKey& key, LookupPolicy policy,
                             size_t questions) {
  if (policy == LookupPolicy::PlainScan) return nullptr;
  Kept* found = nullptr;
  for (Kept& kept : kept_) {
    if (kept.parent == &parent && std::strcmp(kept.childName, key.childName) == 0) {
      found = &kept;
      break;
    }
  }
  // Growing kept_ moves the entries but not the indexes, which live on the heap, so a pointer
  // returned earlier stays valid until Clear().
  if (found == nullptr) found = &kept_.emplace_back(Kept{&parent, key.childName, 0, nullptr});
  if (found->index != nullptr) return found->index.get();
  // Under Automatic with a threshold of 4, three calls of 2 questions each reach totals of 2, 4
  // and 6: the first two scan and add to scanned, the third builds the index.
  if (!ShouldIndex(policy, found->scanned + questions)) {
    found->scanned += questions;
    return nullptr;
  }
  found->index = std::make_unique<ChildIndex>(parent, key);
  return found->index.get();
}

size_t KeptIndexes::Bytes() const {
  size_t bytes = kept_.capacity() * sizeof(Kept);
  for (const Kept& kept : kept_) {
    if (kept.index != nullptr) bytes += sizeof(ChildIndex) + kept.index->Bytes();
  }
  return bytes;
}

}  // namespace ambrel::merge
