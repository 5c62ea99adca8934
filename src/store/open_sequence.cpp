// The open sequence, one small function per step.
#include "store/open_sequence.h"

#include "host/registration.h"
#include "store/file_names.h"
#include "store/publish.h"
#include "store/safe_file.h"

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

// Replaces whatever a failed load left with a declaration and an empty root.
void StartFreshSkeleton(TiXmlDocument& document) {
  document.Clear();
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  document.LinkEndChild(new TiXmlElement("Kalmo"));
}

}  // namespace

void EnsureSection(TiXmlElement& root, const SectionSpec& row) {
  EnsureContainer(root, row.container);
}

void RepairSkeleton(TiXmlDocument& document) {
  TiXmlElement* root = document.RootElement();
  // A loaded document without any element is saved and sent as it is.
  if (root == nullptr) return;
  root->SetAttribute("Delta", 0);
  for (const char* name : {"Groups", "Views", "Layouts"}) EnsureContainer(*root, name);
  for (const SectionSpec& row : SectionTable) EnsureSection(*root, row);
}

int OpenStore() {
  RegisterModule();
  if (!LoadFileWithBackup(StoreDocument, StoreFileName)) StartFreshSkeleton(StoreDocument);
  RepairSkeleton(StoreDocument);
  return PublishStore();
}

}  // namespace ambrel
