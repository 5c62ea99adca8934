// PublishStore: the one way the store leaves the module.
#include "store/publish.h"

#include "host/host_message.h"
#include "store/file_names.h"
#include "store/safe_file.h"
#include "xml/text_forms.h"

namespace ambrel {

void MarkSupported(TiXmlElement& root, const char* name) {
  if (TiXmlElement* container = root.FirstChildElement(name)) container->SetAttribute("IsSupported", 1);
}

int PublishStore() {
  if (TiXmlElement* root = StoreDocument.RootElement()) {
    MarkSupported(*root, "Groups");
    for (const SectionSpec& row : SectionTable) MarkSupported(*root, row.container);
  }
  // Printed before the save, from the same document, so the host and the
  // file always receive the same content.
  const std::string text = xml::CompactText(StoreDocument);
  SaveFileSafely(StoreDocument, StoreFileName, StoreSaveFailure);
  return SendToHost(text);
}

}  // namespace ambrel
