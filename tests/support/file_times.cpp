// Through the system call with 64-bit times where the build's own are
// 32 bits wide.
#include "support/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ambrel::test {

bool SetFileTimes(const std::string& path, int64_t seconds) {
#if defined(SYS_utimensat_time64) && !defined(__x86_64__)
  const struct {
    int64_t seconds;
    int64_t nanoseconds;
  } times[2] = {{seconds, 0}, {seconds, 0}};
  return ::syscall(SYS_utimensat_time64, AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
#else
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

}  // namespace ambrel::test
