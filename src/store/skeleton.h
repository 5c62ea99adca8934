// The skeleton of the store document: the containers and attributes the
// module relies on, repaired at every Open and marked at every publication.
#pragma once

#include <tinyxml.h>

#include "store/store_document.h"
#include "xml/edit_journal.h"

namespace ambrel {

// Replaces whatever the document holds with a declaration without values and
// a root element "Kalmo", repaired: the store when no store file loads.
void StartFreshSkeleton(TiXmlDocument& document, const SectionTable& sections);

// Gives the document the containers and attributes the module relies on, as
// every Open publishes them: Delta = 0 on the root; "Groups", "Views",
// "Layouts" and every section with ID = ModuleId; then "Groups" and every
// section container marked as supported (unrecorded). Other content stays as
// it is. A document without a root is left alone.
void RepairSkeleton(TiXmlDocument& document, const SectionTable& sections);

// Marks "Groups" and every section container as supported, as each
// publication does. A document without a root is left alone.
void MarkSupportedContainers(TiXmlDocument& document, const SectionTable& sections,
                             xml::EditJournal& edits);

}  // namespace ambrel
