// Delta dispatch: parse, the "Delta" test, the fixed order of the merges and
// the one publication at the end.
#include "merge/merge_delta.h"

#include <string>

#include "merge/account_changes.h"
#include "merge/element_reading.h"
#include "merge/group_layout_merge.h"
#include "merge/section_merge.h"
#include "merge/view_merge.h"
#include "store/file_text.h"
#include "store/publish.h"
#include "store/store_document.h"
#include "xml/document.h"
#include "xml/read_back.h"

namespace ambrel {
namespace merge {
namespace {

using ContainerMerge = void (*)(const TiXmlElement& deltaContainer, const MergeContext& context);

// The containers of which only the first module container is merged, in the
// order they are merged, each with the indicator its presence sets.
struct ContainerStep {
  const char* name;
  ContainerMerge merge;
  bool ChangeRecord::*indicator;
};

constexpr ContainerStep ContainerSteps[] = {
    {"Groups", &MergeGroups, &ChangeRecord::groups},
    {"Views", &MergeViews, &ChangeRecord::views},
    {"Layouts", &MergeLayouts, &ChangeRecord::layouts},
};

}  // namespace

ChangeRecord MergeDeltaInto(const TiXmlElement& deltaRoot, const MergeContext& context) {
  ChangeRecord changes;
  for (const ContainerStep& step : ContainerSteps) {
    const TiXmlElement* container = FirstModuleContainer(deltaRoot, step.name);
    if (container == nullptr) continue;
    changes.*step.indicator = true;
    step.merge(*container, context);
  }
  for (const SectionSpec& row : SectionTable) {
    if (MergeSection(deltaRoot, row, context)) changes.sections = true;
  }
  // Last, so that renames and removals also reach the views of this delta.
  if (const TiXmlElement* users = deltaRoot.FirstChildElement("Users")) {
    changes.accounts = ApplyUserChanges(*users, context);
  }
  return changes;
}

}  // namespace merge

int MergeDelta(const char* data, uint32_t length) {
  std::string text = data == nullptr ? std::string() : std::string(data, length);
  // Read as a store file is read: up to the first NUL, every CR LF pair and
  // lone CR as one LF. Comments, CDATA and other markup are printed as they
  // are, so a CR kept in them would reach the host but not come back from the
  // store file, whose load turns it into LF.
  TurnFileBytesIntoText(text);
  xml::Document delta;
  if (!xml::ParseText(delta, text.c_str())) return -1;
  const TiXmlElement* root = delta.RootElement();
  if (root == nullptr || !merge::ReadsNonZero(*root, "Delta")) return 0;
  // What the store file could not carry back is refused like an unparsable
  // text: merged, it would leave a store file that no longer loads as this
  // store (xml/read_back.h).
  if (!xml::IsUtf8(text.data(), text.size()) || !xml::DeclarationsPrintBack(*root) ||
      !xml::NamesReadBackAsUtf8(*root)) {
    return -1;
  }
  const merge::MergeContext context{StoreDocument.RootElement(), merge::LookupPolicy::Automatic};
  if (merge::MergeDeltaInto(*root, context).Any()) PublishStore();
  return 0;
}

}  // namespace ambrel
