// The section table's rows.
#include "store/store_document.h"

namespace ambrel {

const SectionTable& SectionRows() {
  static const SectionTable rows = {
      {AMBREL_SUSPECT_TRACKING_ELEMENT, AMBREL_SUSPECT_ENTRY_ELEMENT, true},
      {AMBREL_ASSOCIATIONS_ELEMENT, AMBREL_ASSOCIATION_ELEMENT, true},
      {AMBREL_ASSOCIATIONS_ELEMENT, AMBREL_ICON_SET_ELEMENT, true},
      {AMBREL_ALERTS_ELEMENT, AMBREL_ALERT_ELEMENT, false},
      {AMBREL_METADATA_ELEMENT, AMBREL_META_ELEMENT, true},
      {AMBREL_WEB_VIEWS_ELEMENT, AMBREL_WEB_VIEW_ELEMENT, true},
      {AMBREL_APPLICATION_LAYOUTS_ELEMENT, AMBREL_APPLICATION_LAYOUT_ELEMENT, true},
  };
  return rows;
}

}  // namespace ambrel
