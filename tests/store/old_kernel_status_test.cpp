// On a kernel without statx (ENOSYS, made here with a seccomp filter in a
// child process: support/refused_system_call.h) the platform file system
// asks the kernel's older stat call: a store file whose times lie past 2038 still opens and takes
// deltas, and the sizes, kinds and modes it reads are right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host_double.h"
#include "store/file_names.h"
#include "store/file_system.h"
#include "store_generator.h"
#include "support/file_times.h"
#include "support/refused_system_call.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

// What is wrong in the child, or "".
std::string CheckWithoutStatx(const std::string& store) {
  FileSystem& platform = PlatformFileSystem();
  const ReadResult read = platform.ReadWholeFile(StoreFileName);
  if (!read.status.ok() || read.bytes != store) return "the store file reads otherwise";
  const OpenedForReading opened = platform.OpenForReading(StoreFileName);
  if (!opened.status.ok()) return "the store file does not open for reading";
  if (opened.file->Identity().size != store.size()) return "the size read is wrong";
  if (platform.ReadWholeFile(".").status.error() != NotRegularFile) return "a directory reads";
  if (!platform.CheckExists(StoreFileName).ok()) return "the store file is not there";
  if (platform.CheckExists("absent").error() != ENOENT) return "an absent file is there";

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
  EXPECT_EQ("", WithSystemCallRefused(SYS_statx, ENOSYS,
                                      [&store] { return CheckWithoutStatx(store); }));
}

}  // namespace
}  // namespace ambrel::test
