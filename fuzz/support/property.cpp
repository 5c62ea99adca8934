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

std::string Printable(const std::string& bytes, size_t limit) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace ambrel::fuzz
