// Building and sending the registration document.
#include "module/registration.h"

#include "store/store_document.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {

std::string RegistrationText() {
  TiXmlElement module("Module");
  module.SetAttribute("Name", "Ambrel");
  module.SetAttribute("ID", ModuleId);
  module.SetAttribute("Version", ModuleVersion);
  TiXmlElement modules("Modules");
  // InsertEndChild stores a copy, so each element is finished before it goes into its parent; an
  // attribute set on module after this line would not reach the document.
  modules.InsertEndChild(module);
  TiXmlElement root("Kalmo");
  root.SetAttribute("Delta", 0);
  root.InsertEndChild(modules);

  xml::Document document;
  // Three empty settings print as the bare "<?xml ?>".
  document.InsertEndChild(TiXmlDeclaration("", "", ""));
  document.InsertEndChild(root);
  return xml::CompactText(document);
}

}  // namespace ambrel
