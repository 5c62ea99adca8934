// ambrel-host recover: a store file that loads, made from what a damaged
// one still holds (store_recovery.h), and a report of what it left out.
#pragma once

namespace ambrel::host {

// The command's usage text, for the emulator's own help too.
extern const char* const RecoverUsage;

// Runs "recover DAMAGED --output=FILE [--force]" (argv[0] is "recover");
// returns the exit status.
int RunRecover(int argc, char** argv);

}  // namespace ambrel::host
