// ambrel-host check: a battery of checks against a built module, each in a
// process of its own so that a crash or a hang is a failed check.
#pragma once

#include <string>

namespace ambrel::host {

// Runs every check against the module at modulePath, with the example
// deltas of examplesDirectory (and its expected/ambrel.xml), and prints a
// table to stdout. Returns 0 when every check passed, 1 otherwise.
int RunChecks(const std::string& modulePath, const std::string& examplesDirectory);

// The examples installed with the emulator, or copied beside it in its
// build tree.
std::string DefaultExamplesDirectory();

}  // namespace ambrel::host
