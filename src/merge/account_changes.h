// Carrying the account changes of a delta's "Users" element into the stored
// view trees: a user renamed or removed takes their "UserViews" trees along,
// a removed LDAP account its "UserViews" by "ID", a removed user group its
// "UserGroupViews" by "ID". The accounts themselves are not stored here.
#pragma once

#include <tinyxml.h>

#include "merge/merge_context.h"

namespace ambrel::merge {

// Applies every child element of `users` in document order. An entry counts
// only when its "Validated" reads as a non-zero integer; a non-zero "Delete"
// asks for removal; the element name selects the kind:
//  - "User" with "Username" (and "NewUsername"): a rename when the new name
//    is present and differs; a removal when "Delete" is set and the rename
//    changed nothing (none asked for, or no tree under the old name);
//  - "LDAP" with "ID" and "Delete": removes the "UserViews" with that "ID";
//  - "UserGroup" with "ID" and "Delete": removes the "UserGroupViews" with
//    that "ID".
// Entries of other names, or lacking what their kind needs, are skipped.
// Every entry takes effect on its own, after those before it.
// Returns true when any entry renamed or removed something. Changes nothing
// when the store has no root or no "Views" child.
//
// Rationale: each entry decides with a flag of its own. Letting the first
// effective entry block the rest of the list would lose later renames
// silently: a second renamed user would lose their views, and a user later
// given the old name would receive them.
bool ApplyUserChanges(const TiXmlElement& users, const MergeContext& context);

}  // namespace ambrel::merge
