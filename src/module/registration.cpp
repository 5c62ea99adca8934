// Building and sending the registration document.
#include "module/registration.h"

#include "ambrel/store_schema.h"
#include "store/store_document.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {

// Builds the registration tree from the innermost element outwards and prints it in the compact
// form.
std::string RegistrationText() {
  TiXmlElement module(AMBREL_MODULE_ELEMENT);
  module.SetAttribute(AMBREL_NAME_ATTRIBUTE, "Ambrel");
  module.SetAttribute(AMBREL_ID_ATTRIBUTE, ModuleId);
  module.SetAttribute(AMBREL_VERSION_ATTRIBUTE, ModuleVersion);
  TiXmlElement modules(AMBREL_MODULES_ELEMENT);
  // InsertEndChild stores a clone, so each element needs its attributes and children before it is
  // inserted; later changes to the local would not reach the printed document.
  modules.InsertEndChild(module);
  TiXmlElement root(AMBREL_ROOT_ELEMENT);
  root.SetAttribute(AMBREL_DELTA_ATTRIBUTE, 0);
  root.InsertEndChild(modules);

  xml::Document document;
  document.InsertEndChild(TiXmlDeclaration("", "", ""));
  document.InsertEndChild(root);
  return xml::CompactText(document);
}

}  // namespace ambrel
