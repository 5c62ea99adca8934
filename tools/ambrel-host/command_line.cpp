#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace ambrel::host {

int UsageError(const std::string& reason, const char* usage) {
  std::cerr << "ambrel-host: " << reason << "\n" << usage;
  return ExitTrouble;
}

int Trouble(const std::string& reason) {
  std::cerr << "ambrel-host: " << reason << "\n";
  return ExitTrouble;
}

bool ParseNumber(const char* text, uint64_t max, uint64_t& value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = parsed;
  return true;
}

}  // namespace ambrel::host
