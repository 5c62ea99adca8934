// What the emulator's commands share on their command lines. Exit status:
// 0 success, 1 a result of -1 or a failed check, 2 a usage error or a file,
// directory or module that cannot be used.
#pragma once

#include <cstdint>
#include <string>

namespace ambrel::host {

inline constexpr int ExitRefused = 1;
inline constexpr int ExitTrouble = 2;

// "ambrel-host: reason", the usage text and a hint; returns ExitTrouble.
int UsageError(const std::string& reason, const char* usage);
// "ambrel-host: reason" alone; returns ExitTrouble.
int Trouble(const std::string& reason);
// A decimal number from 0 to max, the whole text.
bool ParseNumber(const char* text, uint64_t max, uint64_t& value);

}  // namespace ambrel::host
