// Publication of the store: save it and send it whole to the host.
#pragma once

#include <tinyxml.h>

namespace ambrel {

// Sets IsSupported = 1 on the root's first child element of that name, if any.
void MarkSupported(TiXmlElement& root, const char* name);

// Marks the supported containers, saves StoreDocument to the store file in
// the indented form and sends it to the host in the compact form. A failed
// save is not reported. Returns 0 when the host accepted the text, else -1.
int PublishStore();

}  // namespace ambrel
