/*
 * Opens the store in the working directory with a new module and hands back what it publishes,
 * either in this process or in a forked child whose exit code carries the verdict.
 */
#include "hostile/support/fresh_open.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_module.h"
#include "support/working_directory.h"

namespace ambrel::test {

std::map<std::string, std::string> FilesHere() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    files[name] = ReadFile(name);
  }
  return files;
}

std::string PublicationOfAFreshOpen() {
  std::string publication;
  TestModule fresh;
  if (fresh.Open() == 0 && host_double::ReceivedMessages().size() == 2) {
    publication = host_double::ReceivedMessages()[1].text;
  }
  return publication;
}

bool FreshProcessPublishes(const std::string& expected) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const auto before = FilesHere();
    // The left side runs first, so the second snapshot is taken after the module has opened and
    // been destroyed.
    const bool same = PublicationOfAFreshOpen() == expected && FilesHere() == before;
    // _exit skips the exit handlers and buffered output the child inherited from the test process.
    _exit(same ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ambrel::test
