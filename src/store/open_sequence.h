// The work behind Open: register, load the store file, repair the skeleton
// and publish.
#pragma once

#include <tinyxml.h>

#include "store/store_document.h"

namespace ambrel {

// Runs the open sequence on StoreDocument. Returns PublishStore's result: 0
// when the host accepted the published store, -1 otherwise.
int OpenStore();

// Makes sure the root has the row's container (appended last when missing)
// and sets ID = ModuleId on the first one.
void EnsureSection(TiXmlElement& root, const SectionSpec& row);

// Gives the document the containers and attributes the module relies on:
// Delta = 0 on the root; "Groups", "Views", "Layouts" and every section with
// ID = ModuleId. Other content stays as it is. A document without a root is
// left alone.
void RepairSkeleton(TiXmlDocument& document);

}  // namespace ambrel
