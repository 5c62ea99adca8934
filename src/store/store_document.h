// The module-wide state of the organisation store: the one document the
// module owns, the section table, and the module's identity. These are static
// objects, constructed when the library is loaded and destroyed when it leaves
// the process; no entry point destroys them.
#pragma once

#include <string>
#include <vector>

#include "ambrel/version.h"
#include "xml/document.h"

namespace ambrel {

// The module's numeric identity: in Load's reply, in every host message, and
// as "ID" of the store's containers and of the registration's "Module".
inline constexpr int ModuleId = 720896;  // 0xB0000

// Sent in the registration document: the project's version.
inline constexpr const char* ModuleVersion = AMBREL_VERSION;

// One generic section of the store: a container element under the root that
// holds entry elements identified by their "ID".
struct SectionSpec {
  const char* container;
  const char* entry;
  // When true, a merged entry whose "Delete" reads as a non-zero integer is
  // removed and not stored again.
  bool honourDelete;
};

// The store document, mirrored in the store file. Empty until the first Open.
extern xml::Document StoreDocument;

// The sections, in the order every walk visits them. Filled by Load.
extern std::vector<SectionSpec> SectionTable;

// The seven rows Load puts into an empty SectionTable.
const std::vector<SectionSpec>& SectionRows();

// The outcome of the last failed save of StoreDocument, kept beside it
// because the library keeps a document's own error state private. A
// successful save leaves it unchanged; nothing in the module reads it.
struct SaveFailure {
  int errorId = 0;
  std::string description;
};
extern SaveFailure StoreSaveFailure;

}  // namespace ambrel
