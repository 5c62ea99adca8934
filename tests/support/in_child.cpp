/*
 * Forks, runs the check in the child and carries its verdict back through a pipe, which the parent
 * reads to its end before it reaps the child.
 */
#include "support/in_child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace ambrel::test {

std::string InChild(const std::function<std::string()>& check) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(channel[0]);
    std::string verdict;
    try {
      verdict = check();
    } catch (...) {
      verdict = "the check threw";
    }
    if (write(channel[1], verdict.data(), verdict.size()) < 0) _exit(2);
    // Ends without the exit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  // With this copy of the write end open, read would never report end of file.
  close(channel[1]);
  std::string verdict;
  char buffer[512];
  for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;) {
    verdict.append(buffer, static_cast<size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child crashed: " + verdict;
  return verdict;
}

}  // namespace ambrel::test
