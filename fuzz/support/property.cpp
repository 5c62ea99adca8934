// Reporting a broken property of a fuzz target.
#include "support/property.h"

#include <cstdio>
#include <cstdlib>

namespace ambrel::fuzz {

void PropertyBroken(const std::string& property, const std::string& detail) {
  std::fprintf(stderr, "\n==== fuzz property broken: %s\n%s\n", property.c_str(), detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace ambrel::fuzz
