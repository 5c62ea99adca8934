// Delta dispatch: the fixed order of the merges.
#include "merge/merge_delta.h"

#include "ambrel/store_schema.h"
#include "merge/account_changes.h"
#include "merge/element_reading.h"
#include "merge/group_layout_merge.h"
#include "merge/section_merge.h"
#include "merge/view_merge.h"

namespace ambrel {
namespace merge {
namespace {

using ContainerMerge = void (*)(TiXmlElement& deltaContainer, const MergeContext& context);

// The containers of which only the first module container is merged, in the
// order they are merged, each with the indicator its presence sets.
struct ContainerStep {
  const char* name;
  ContainerMerge merge;
  bool ChangeRecord::*indicator;
};

constexpr ContainerStep ContainerSteps[] = {
    {AMBREL_GROUPS_ELEMENT, &MergeGroups, &ChangeRecord::groups},
    {AMBREL_VIEWS_ELEMENT, &MergeViews, &ChangeRecord::views},
    {AMBREL_LAYOUTS_ELEMENT, &MergeLayouts, &ChangeRecord::layouts},
};

}  // namespace

ChangeRecord MergeDeltaInto(TiXmlElement& deltaRoot, const MergeContext& context) {
  ChangeRecord changes;
  for (const ContainerStep& step : ContainerSteps) {
    TiXmlElement* container = FirstModuleContainer(deltaRoot, step.name);
    if (container == nullptr) continue;
    changes.*step.indicator = true;
    step.merge(*container, context);
  }
  for (const SectionRow& row : *context.sections) {
    if (MergeSection(deltaRoot, row, context)) changes.sections = true;
  }
  // Last, so that renames and removals also reach the views of this delta.
  if (const TiXmlElement* users = deltaRoot.FirstChildElement(AMBREL_USERS_ELEMENT)) {
    changes.accounts = ApplyUserChanges(*users, context);
  }
  return changes;
}

}  // namespace merge
}  // namespace ambrel
