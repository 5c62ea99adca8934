// Merging the delta's groups and layouts into the store. A group is
// identified by its "Name" together with whether it carries "Map" (a map
// group and a plain group of the same name live side by side); a layout by
// its "Name" alone. A delta element replaces its stored namesakes, which are
// removed, and is appended at the end of the stored container; one without
// child nodes only removes them. Stored elements without "Name" are removed by
// every named delta element of their kind.
#pragma once

#include <tinyxml.h>

#include "merge/merge_context.h"

namespace ambrel::merge {

// Merges every "Group" child of the delta's module "Groups" container, in
// document order, into the first "Groups" child of the store's root. Changes
// nothing when the store has no root or no such container.
void MergeGroups(TiXmlElement& deltaGroups, const MergeContext& context);

// As MergeGroups, for the "Layout" children of the delta's module "Layouts"
// container and the store's first "Layouts".
void MergeLayouts(TiXmlElement& deltaLayouts, const MergeContext& context);

}  // namespace ambrel::merge
