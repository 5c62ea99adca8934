// On a kernel without statx (ENOSYS, made here with a seccomp filter in a
// child process) the platform file system asks the kernel's older stat
// call: a store file whose times lie past 2038 still opens and takes
// deltas, and the sizes, kinds and modes it reads are right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "host_double.h"
#include "store/file_names.h"
#include "store/file_system.h"
#include "store_generator.h"
#include "support/file_times.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

// Makes every statx of this process fail with ENOSYS, as an old kernel's.
bool WithoutStatx() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_statx, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What is wrong in the child, or "".
std::string CheckWithoutStatx(const std::string& store) {
  if (!WithoutStatx()) return "no seccomp filter";
  errno = 0;
  if (::syscall(SYS_statx, AT_FDCWD, ".", 0, 0, nullptr) != -1 || errno != ENOSYS) {
    return "statx is still there";
  }
  FileSystem& platform = PlatformFileSystem();
  const ReadResult read = platform.ReadWholeFile(StoreFileName);
  if (!read.status.ok() || read.bytes != store) return "the store file reads otherwise";
  const OpenedForReading opened = platform.OpenForReading(StoreFileName);
  if (!opened.status.ok()) return "the store file does not open for reading";
  if (opened.file->Identity().size != store.size()) return "the size read is wrong";
  if (platform.ReadWholeFile(".").status.error != NotRegularFile) return "a directory reads";
  if (platform.CheckExists(StoreFileName).error != 0) return "the store file is not there";
  if (platform.CheckExists("absent").error != ENOENT) return "an absent file is there";

  TestModule module;
  if (module.Open() != 0) return "Open answered -1";
  const std::string delta =
      R"(<Kalmo Delta="1"><Alerts ID="720896"><Alert ID="old-kernel" /></Alerts></Kalmo>)";
  if (module.Merge(delta) != 0) return "the delta answered -1";
  if (ReadFile(StoreFileName) != xml::IndentedText(module.store())) {
    return "the store file is not the print";
  }
  struct stat status {};
  // The new file has the store file's permission bits, read by the old call.
  if (::stat(StoreFileName, &status) != 0 || (status.st_mode & 07777) != 0640) {
    return "the new store file lost the old one's mode";
  }
  return "";
}

TEST(OldKernelStatusTest, WithoutStatxTheOldStatServesAFileTouchedTo2100) {
  ScopedWorkingDirectory directory;
  const std::string store = generator::GenerateStoreText({500, 3});
  WriteFile(StoreFileName, store);
  ASSERT_EQ(0, ::chmod(StoreFileName, 0640));
  ASSERT_TRUE(SetFileTimes(StoreFileName, Year2100));
  int channel[2];
  ASSERT_EQ(0, ::pipe(channel));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    const std::string verdict = CheckWithoutStatx(store);
    if (::write(channel[1], verdict.data(), verdict.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string verdict;
  char buffer[256];
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    verdict.append(buffer, static_cast<size_t>(count));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << verdict;
  EXPECT_EQ("", verdict);
}

}  // namespace
}  // namespace ambrel::test
