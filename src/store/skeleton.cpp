// Repairing and marking the store's skeleton.
#include "store/skeleton.h"

namespace ambrel {
namespace {

// Sets ID on the first child of that name, or appends a new child carrying
// only ID as the last child of the root.
void EnsureContainer(TiXmlElement& root, const char* name) {
  TiXmlElement* container = root.FirstChildElement(name);
  if (container == nullptr) {
    container = new TiXmlElement(name);
    root.LinkEndChild(container);
  }
  container->SetAttribute("ID", ModuleId);
}

// Sets IsSupported = 1 on the root's first child element of that name, if
// any, through the journal.
void MarkSupported(TiXmlElement& root, const char* name, xml::EditJournal& edits) {
  TiXmlElement* container = root.FirstChildElement(name);
  if (container == nullptr) return;
  // Marked already at every publication after the first: nothing to record.
  const std::string* marked = container->Attribute(std::string("IsSupported"));
  if (marked != nullptr && *marked == "1") return;
  edits.SetAttribute(*container, "IsSupported", "1");
}

}  // namespace

void StartFreshSkeleton(TiXmlDocument& document, const SectionTable& sections) {
  document.Clear();
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  document.LinkEndChild(new TiXmlElement("Kalmo"));
  RepairSkeleton(document, sections);
}

void RepairSkeleton(TiXmlDocument& document, const SectionTable& sections) {
  TiXmlElement* root = document.RootElement();
  // A loaded document without any element is saved and sent as it is.
  if (root == nullptr) return;
  root->SetAttribute("Delta", 0);
  for (const char* name : {"Groups", "Views", "Layouts"}) EnsureContainer(*root, name);
  for (const SectionRow& row : sections) EnsureContainer(*root, row.container);
  MarkSupportedContainers(document, sections, xml::EditJournal::Unrecorded());
}

void MarkSupportedContainers(TiXmlDocument& document, const SectionTable& sections,
                             xml::EditJournal& edits) {
  TiXmlElement* root = document.RootElement();
  if (root == nullptr) return;
  MarkSupported(*root, "Groups", edits);
  for (const SectionRow& row : sections) MarkSupported(*root, row.container, edits);
}

}  // namespace ambrel
