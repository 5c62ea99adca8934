// Definitions of the store's module-wide state.
#include "store/store_document.h"

namespace ambrel {

xml::Document StoreDocument;
std::vector<SectionSpec> SectionTable;
SaveFailure StoreSaveFailure;

const std::vector<SectionSpec>& SectionRows() {
  static const std::vector<SectionSpec> rows = {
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
