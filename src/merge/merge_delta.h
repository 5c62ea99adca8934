// Merging a parsed delta document into the store: the fixed order of the
// merges and the change record that decides whether the store is published.
#pragma once

#include <tinyxml.h>

#include "merge/change_record.h"
#include "merge/merge_context.h"

namespace ambrel {

namespace merge {

// Merges the delta whose root is deltaRoot into the store behind
// context.storeRoot, in this order: the first module "Groups" container, the
// first module "Views" container, the first module "Layouts" container, the
// sections in context.sections order (every module container of each row), then
// the first "Users" child. Does not look at the root's "Delta" and publishes
// nothing. Every change goes through context.edits; when this throws, the
// changes made so far are recorded there, for the caller to undo. With
// context.takeDeltaElements the merged elements leave the delta. Returns
// what changed.
ChangeRecord MergeDeltaInto(TiXmlElement& deltaRoot, const MergeContext& context);

}  // namespace merge
}  // namespace ambrel
