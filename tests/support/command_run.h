// Running a program through the shell, as the emulator's tests run the
// built ambrel-host.
#pragma once

#include <string>

namespace ambrel::test {

// A run's exit status (-1 when it did not exit) and everything it wrote,
// standard output and standard error together.
struct Emulated {
  int status = -1;
  std::string output;
};

// Runs the shell command line, with its standard error joined to its output.
Emulated RunCommand(const std::string& commandLine);

}  // namespace ambrel::test
