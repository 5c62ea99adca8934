// The section table's rows.
#include "store/store_document.h"

namespace ambrel {

// Built on the first call, so its use does not depend on the order in which static objects are
// constructed.
const SectionTable& SectionRows() {
  // "Associations" has two rows, one per entry name, so a container name alone does not identify a
  // row.
  static const SectionTable rows = {
      {"SuspectTracking", "Entry", true},
      {"Associations", "Association", true},
      {"Associations", "IconSet", true},
      {"Alerts", "Alert", false},
      {"Metadata", "Meta", true},
      {"WebViews", "WebView", true},
      {"ApplicationLayouts", "ApplicationLayout", true},
  };
  return rows;
}

}  // namespace ambrel
