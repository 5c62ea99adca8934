/*
 * Hands the command line to popen's shell, drains the pipe to its end, and only then has pclose
 * wait for the exit status.
 */
#include "support/command_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace ambrel::test {

Emulated RunCommand(const std::string& commandLine) {
  const std::string command = commandLine + " 2>&1";
  Emulated run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace ambrel::test
