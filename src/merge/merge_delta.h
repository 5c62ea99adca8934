// The work behind IOCTL request code 2: merging a delta document into the
// store and publishing the store when the delta touched it.
#pragma once

#include <tinyxml.h>

#include <cstdint>

#include "merge/change_record.h"
#include "merge/merge_context.h"

namespace ambrel {

// Copies exactly `length` bytes at `data` (which need not end with a zero
// byte; a zero byte inside ends the text there), reads CR LF pairs and lone
// CRs as LF as the store file's load does, parses the text as a delta
// document and, when its root carries a non-zero "Delta", merges it into
// StoreDocument in the fixed order of MergeDeltaInto. Runs PublishStore once
// when the change record shows any change, never otherwise.
// Returns -1 when the text does not parse, and when a delta is not UTF-8,
// holds a declaration that does not print back or a name that does not read
// back as UTF-8 (xml/read_back.h), which the store file could not carry
// (nothing merged, saved or sent in either case);
// else 0, whatever the publication reported. `data` may be null only when
// length is 0. The caller makes sure StoreDocument has been opened.
int MergeDelta(const char* data, uint32_t length);

namespace merge {

// Merges the delta whose root is deltaRoot into the store behind
// context.storeRoot, in this order: the first module "Groups" container, the
// first module "Views" container, the first module "Layouts" container, the
// sections in SectionTable order (every module container of each row), then
// the first "Users" child. Does not look at the root's "Delta" and publishes
// nothing. Returns what changed.
ChangeRecord MergeDeltaInto(const TiXmlElement& deltaRoot, const MergeContext& context);

}  // namespace merge
}  // namespace ambrel
