// ambrel-host check stopped by a signal while a check runs, or by a reader of
// its output that goes away (`| head`): it ends by that signal, leaves no
// process behind and no scratch directory in TMPDIR.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/working_directory.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// The emulator's check of a module whose Open takes a minute, in a process
// group of its own, with its scratch directories below temporary.
pid_t StartSlowCheck(const std::string& temporary) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    setenv("TMPDIR", temporary.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(AMBREL_HOST_PATH, "ambrel-host", "check", AMBREL_BAD_MODULE_SLOW_OPEN,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  return child;
}

// Whether a check's module has started its Open, within 30 s.
bool OpenStarted(const std::string& temporary) {
  for (int i = 0; i < 3000; ++i) {
    std::error_code error;
    for (fs::recursive_directory_iterator entry(temporary, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->path().filename() == "opening") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(CheckCommandTest, StopSignalEndsTheRunAndRemovesItsScratchDirectory) {
  test::ScopedWorkingDirectory directory;
  const std::string temporary = directory.path() + "/tmp";
  fs::create_directory(temporary);
  struct Case {
    const char* what;
    int signal;
    bool toGroup;  // as a terminal's Ctrl-C sends it: the check's children too
  };
  for (const Case& stop : {Case{"SIGINT to the process", SIGINT, false},
                           Case{"SIGINT to its process group", SIGINT, true},
                           Case{"SIGTERM to the process", SIGTERM, false}}) {
    SCOPED_TRACE(stop.what);
    const pid_t check = StartSlowCheck(temporary);
    ASSERT_GT(check, 0);
    const bool started = OpenStarted(temporary);
    kill(stop.toGroup ? -check : check, stop.signal);
    int status = 0;
    ASSERT_EQ(check, waitpid(check, &status, 0));
    ASSERT_TRUE(started) << "no check reached the module's Open";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.signal) << "status " << status;
    EXPECT_EQ(-1, kill(-check, 0)) << "a check's process outlived the run";
    EXPECT_TRUE(fs::is_empty(temporary)) << fs::directory_iterator(temporary)->path();
    kill(-check, SIGKILL);
    fs::remove_all(temporary);
    fs::create_directory(temporary);
  }
}

// As `ambrel-host check MODULE | head -1`: the reader takes the first line and
// closes the pipe, and the next line the run writes stops it.
TEST(CheckCommandTest, AReaderThatGoesAwayEndsTheRunAndRemovesItsScratchDirectory) {
  test::ScopedWorkingDirectory directory;
  const std::string temporary = directory.path() + "/tmp";
  fs::create_directory(temporary);
  int output[2];
  ASSERT_EQ(0, pipe(output));
  const pid_t check = fork();
  if (check == 0) {
    setpgid(0, 0);
    setenv("TMPDIR", temporary.c_str(), 1);
    signal(SIGPIPE, SIG_DFL);
    close(output[0]);
    dup2(output[1], STDOUT_FILENO);
    execl(AMBREL_HOST_PATH, "ambrel-host", "check", AMBREL_MODULE_PATH,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(check, 0);
  setpgid(check, check);
  close(output[1]);
  std::string first;
  char byte = 0;
  while (read(output[0], &byte, 1) == 1 && byte != '\n') first += byte;
  close(output[0]);
  int status = 0;
  ASSERT_EQ(check, waitpid(check, &status, 0));
  EXPECT_EQ(0u, first.rfind("checks of ", 0)) << first;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
  EXPECT_EQ(-1, kill(-check, 0)) << "a check's process outlived the run";
  EXPECT_TRUE(fs::is_empty(temporary)) << fs::directory_iterator(temporary)->path();
  kill(-check, SIGKILL);
}

}  // namespace
}  // namespace ambrel
