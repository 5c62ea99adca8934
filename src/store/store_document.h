// The shape of the store document that the module keeps: its identity in
// the document and the generic sections.
#pragma once

#include <vector>

#include "ambrel/host_abi.h"

namespace ambrel {

// The module's numeric identity: in Load's reply, in every host message, and
// as "ID" of the store's containers and of the registration's "Module".
inline constexpr int ModuleId = AMBREL_MODULE_ID;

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
