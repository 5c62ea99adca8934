// Delta dispatch.
#include "merge/merge_delta.h"

#include <string>

#include "xml/document.h"

namespace ambrel {

int MergeDelta(const char* data, uint32_t length) {
  const std::string text(data, length);
  xml::Document delta;
  return xml::ParseText(delta, text.c_str()) ? 0 : -1;
}

}  // namespace ambrel
