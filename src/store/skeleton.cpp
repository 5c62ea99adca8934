// Repairing and marking the store's skeleton.
#include "store/skeleton.h"

#include "ambrel/store_schema.h"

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
  container->SetAttribute(AMBREL_ID_ATTRIBUTE, ModuleId);
}

// Sets IsSupported = 1 on the root's first child element of that name, if
// any, through the journal.
void MarkSupported(TiXmlElement& root, const char* name, xml::EditJournal& edits) {
  TiXmlElement* container = root.FirstChildElement(name);
  if (container == nullptr) return;
  // Marked already at every publication after the first: nothing to record.
  const std::string* marked = container->Attribute(std::string(AMBREL_IS_SUPPORTED_ATTRIBUTE));
  if (marked != nullptr && *marked == "1") return;
  edits.SetAttribute(*container, AMBREL_IS_SUPPORTED_ATTRIBUTE, "1");
}

}  // namespace

void StartFreshSkeleton(TiXmlDocument& document, const SectionTable& sections) {
  document.Clear();
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  document.LinkEndChild(new TiXmlElement(AMBREL_ROOT_ELEMENT));
  RepairSkeleton(document, sections);
}

void RepairSkeleton(TiXmlDocument& document, const SectionTable& sections) {
  TiXmlElement* root = document.RootElement();
  // A loaded document without any element is saved and sent as it is.
  if (root == nullptr) return;
  root->SetAttribute(AMBREL_DELTA_ATTRIBUTE, 0);
  for (const char* name : FixedContainers) EnsureContainer(*root, name);
  for (const SectionRow& row : sections) EnsureContainer(*root, row.container);
  MarkSupportedContainers(document, sections, xml::EditJournal::Unrecorded());
}

void MarkSupportedContainers(TiXmlDocument& document, const SectionTable& sections,
                             xml::EditJournal& edits) {
  TiXmlElement* root = document.RootElement();
  if (root == nullptr) return;
  MarkSupported(*root, AMBREL_GROUPS_ELEMENT, edits);
  for (const SectionRow& row : sections) MarkSupported(*root, row.container, edits);
}

}  // namespace ambrel
