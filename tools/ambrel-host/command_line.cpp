/*
 * Prints one-line errors to stderr and hands back ExitTrouble, so that a caller can return the
 * call itself, parses bounded decimal numbers, and puts into words what getopt_long rejected.
 */
#include "command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace ambrel::host {

int UsageError(const std::string& reason, HelpOf help) {
  std::cerr << "ambrel-host: " << reason << "; try '" << help.command << " --help'\n";
  return ExitTrouble;
}

int Trouble(const std::string& reason) {
  std::cerr << "ambrel-host: " << reason << "\n";
  return ExitTrouble;
}

bool ParseNumber(const char* text, uint64_t max, uint64_t& value) {
  // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
  // first character must be a digit.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = parsed;
  return true;
}

std::string OptionMistake(int argc, char** argv, int option) {
  // getopt_long has moved past the argument it stopped at, or past a short
  // option's cluster; a short option is named alone.
  const int at = optind - 1;
  const std::string given = at > 0 && at < argc ? argv[at] : "";
  const bool longOption = given.compare(0, 2, "--") == 0;
  const std::string named =
      longOption || optopt == 0 ? given : std::string("-") + static_cast<char>(optopt);
  if (option == ':') return "'" + named + "' needs a value";
  // getopt_long leaves optopt at 0 for an unknown long option but sets it for a known one given an
  // unwanted value, so "--prety=yes" falls through to the unknown case.
  if (longOption && given.find('=') != std::string::npos && optopt != 0) {
    return "'" + named + "' takes no value";
  }
  return "unknown option '" + named + "'";
}

}  // namespace ambrel::host
