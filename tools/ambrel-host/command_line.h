// What the emulator's commands share on their command lines. Exit status:
// 0 success, 1 a result of -1 or a failed check (verify: not loadable), 2 a
// usage error or a file, directory or module that cannot be used, 3 Open
// kept a store file aside or loaded the backup (the main run).
#pragma once

#include <cstdint>
#include <string>

namespace ambrel::host {

inline constexpr int ExitRefused = 1;
inline constexpr int ExitTrouble = 2;
inline constexpr int ExitStoreKeptAside = 3;

// The command whose --help a usage error points to ("ambrel-host gen").
struct HelpOf {
  explicit HelpOf(const char* name) : command(name) {}
  const char* command;
};

// "ambrel-host: reason; try 'COMMAND --help'" on one line; returns
// ExitTrouble.
int UsageError(const std::string& reason, HelpOf help = HelpOf("ambrel-host"));
// "ambrel-host: reason" alone; returns ExitTrouble.
int Trouble(const std::string& reason);
// A decimal number from 0 to max, the whole text.
bool ParseNumber(const char* text, uint64_t max, uint64_t& value);
// What getopt_long stopped at, as the command line gave it: "unknown option
// '--prety=yes'", "'--dir' needs a value", "'--help=x' takes no value".
std::string OptionMistake(int argc, char** argv, int option);

}  // namespace ambrel::host
