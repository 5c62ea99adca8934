// Merging the view trees of a delta's module "Views" container into the
// store's first "Views" container: the views and folders directly under it,
// one "UserViews" tree per user and one "UserGroupViews" tree per user group.
// A View is replaced whole (keeping the stored View's Layout when the delta's
// View brings none); a Folder is merged into in place, with its attributes.
#pragma once

#include <tinyxml.h>

#include "merge/merge_context.h"

namespace ambrel::merge {

// Merges the delta container's own level, then each delta "UserViews" (found
// by "Username" or "ID", else created with those attributes in that order),
// then each delta "UserGroupViews" (found by "ID", else created with it).
// Delta trees with none of their identifying attributes are skipped. Changes
// nothing when the store has no root or no "Views" child.
void MergeViews(TiXmlElement& deltaViews, const MergeContext& context);

}  // namespace ambrel::merge
