// The choice between the plain scan and the index for one list of account
// changes.
#include "merge/account_trees.h"

namespace ambrel::merge {

std::unique_ptr<AccountTrees> MakeAccountTrees(TiXmlElement& storedViews, LookupPolicy policy,
                                               size_t questions, xml::EditJournal& edits) {
  if (ShouldIndex(policy, questions)) return MakeIndexedAccountTrees(storedViews, edits);
  return MakeScanningAccountTrees(storedViews, edits);
}

}  // namespace ambrel::merge
