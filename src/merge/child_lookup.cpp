// The choice between the plain scan and the index for one merge call.
#include "merge/child_lookup.h"

namespace ambrel::merge {

std::unique_ptr<ChildLookup> MakeChildLookup(TiXmlElement& parent, const ChildKey& key,
                                             LookupPolicy policy, size_t questions,
                                             xml::EditJournal& edits) {
  if (ShouldIndex(policy, questions)) return MakeIndexedChildLookup(parent, key, edits);
  return MakeScanningChildLookup(parent, key, edits);
}

}  // namespace ambrel::merge
