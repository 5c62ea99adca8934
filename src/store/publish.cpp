// PublishStore: the one way the store leaves the module.
#include "store/publish.h"

#include <string>

#include "host/host_message.h"
#include "store/file_names.h"
#include "store/safe_file.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

// The sizes of the last publication's two texts; zero before the first.
xml::TextFormSizes LastPublishedSizes;

// The sizes the print's buffers start with. A store changes little between
// publications, so the last one's sizes with a margin for growth serve; the
// first publication of a process measures the document instead (a walk that
// reads lengths only, far cheaper than the regrowth of two large buffers).
// The margin also covers the escapes that the measure leaves out.
xml::TextFormSizes ExpectedSizes() {
  xml::TextFormSizes sizes = LastPublishedSizes;
  if (sizes.indented == 0) sizes = xml::EstimateTextFormSizes(StoreDocument);
  sizes.compact += sizes.compact / 16;
  sizes.indented += sizes.indented / 16;
  return sizes;
}

}  // namespace

void MarkSupported(TiXmlElement& root, const char* name) {
  if (TiXmlElement* container = root.FirstChildElement(name))
    container->SetAttribute("IsSupported", 1);
}

int PublishStore() {
  if (TiXmlElement* root = StoreDocument.RootElement()) {
    MarkSupported(*root, "Groups");
    for (const SectionSpec& row : SectionTable) MarkSupported(*root, row.container);
  }
  // Both forms come from one walk of the same unchanged document, before the
  // save, so the host and the file always receive the same content.
  xml::TextForms forms = xml::PrintBothForms(StoreDocument, ExpectedSizes());
  LastPublishedSizes = {forms.compact.size(), forms.indented.size()};
  SaveTextSafely(forms.indented, StoreFileName, StoreSaveFailure);
  // The host copies what it keeps while it holds the compact text; the file's
  // text is no longer needed by then.
  std::string().swap(forms.indented);
  return SendToHost(forms.compact);
}

}  // namespace ambrel
