// Merging the entries of the generic sections named by SectionTable. Each
// entry is identified by its "ID" within its section's container: a delta
// entry removes the first stored entry of the same name and "ID" and is
// appended at the end of the container, unless its row honours "Delete" and
// the entry asks for removal. A delta entry without "ID" is ignored.
#pragma once

#include <tinyxml.h>

#include "merge/merge_context.h"
#include "store/store_document.h"

namespace ambrel::merge {

// Merges the entries of every module container of the row (child elements of
// the delta root named by row.container, in document order) into every child
// of the store's root with that name. Returns true when at least one of those
// delta containers held at least one element named by row.entry, whether or
// not any entry had an "ID" or any stored container exists.
bool MergeSection(TiXmlElement& deltaRoot, const SectionRow& row, const MergeContext& context);

}  // namespace ambrel::merge
