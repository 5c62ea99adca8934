// The built host emulator run through its command line, for the tests of
// tests/module/: its exit status and everything it wrote.
#pragma once

#include <string>

namespace ambrel::test {

struct Emulated {
  int status = -1;
  std::string output;  // standard output and standard error, joined
};

// Runs the shell command line, with its standard error joined to its output.
Emulated RunCommand(const std::string& commandLine);

// The built emulator with these arguments.
Emulated Emulate(const std::string& arguments);

// " --module=THE-BUILT-MODULE --dir=work ": the module of this build, in the
// directory work below the current one.
std::string ModuleInWork();

// "<Kalmo Delta=\"1\">containers</Kalmo>"
std::string Delta(const std::string& containers);

bool Has(const std::string& output, const std::string& part);

}  // namespace ambrel::test
