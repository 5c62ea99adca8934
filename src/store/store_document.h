// The shape of the store document that the module keeps: its identity in
// the document and the generic sections.
#pragma once

#include <vector>

#include "ambrel/store_schema.h"

namespace ambrel {

// The module's numeric identity in its documents: "ID" of the store's
// containers, of a delta's containers that are the module's, and of the
// registration's "Module". The host records carry the same number
// (AMBREL_MODULE_ID of the public header).
inline constexpr int ModuleId = 720896;  // 0xB0000

// The containers every store holds beside its sections, in the order a
// repair appends the missing ones.
inline constexpr const char* FixedContainers[] = {AMBREL_GROUPS_ELEMENT, AMBREL_VIEWS_ELEMENT,
                                                  AMBREL_LAYOUTS_ELEMENT};

// One generic section of the store: a container element under the root that
// holds entry elements identified by their "ID".
struct SectionRow {
  const char* container;
  const char* entry;
  // When true, a merged entry whose "Delete" reads as a non-zero integer is
  // removed and not stored again.
  bool honourDelete;
};

// The sections in the order every walk visits them.
using SectionTable = std::vector<SectionRow>;

// The seven rows of the section table, in their order. Two rows share the
// "Associations" container.
const SectionTable& SectionRows();

}  // namespace ambrel
