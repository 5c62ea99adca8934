// The choice between the plain scan and the index for one merge of user trees.
#include "merge/user_tree_lookup.h"

namespace ambrel::merge {

std::unique_ptr<UserTreeLookup> MakeUserTreeLookup(TiXmlElement& storedViews, LookupPolicy policy,
                                                   size_t questions, xml::EditJournal& edits) {
  if (ShouldIndex(policy, questions)) return MakeIndexedUserTreeLookup(storedViews, edits);
  return MakeScanningUserTreeLookup(storedViews, edits);
}

}  // namespace ambrel::merge
