/*
 * Installs a seccomp filter in a forked child, probes that the call now fails as asked, and only
 * then runs the check there. An installed filter cannot be taken off again, so it must never be
 * set in the test process itself. Failures of the setup come back as verdict texts, like those of
 * the check.
 */
#include "support/refused_system_call.h"

#include "support/in_child.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ambrel::test {
namespace {

#if defined(__i386__)
constexpr unsigned kArchitecture = AUDIT_ARCH_I386;
#elif defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#endif

// Makes the kernel answer number with error in this process from now on.
bool RefuseSystemCall(long number, int error) {
  const auto word = [](size_t offset) { return static_cast<unsigned>(offset); };
  // Jump counts are instructions to skip: a matching architecture skips the first allow, and a
  // call number that differs skips the errno answer and reaches the last allow.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, word(offsetof(seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, word(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xFFFF)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Must come first: without it the kernel denies a filter to an unprivileged process.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

std::string WithSystemCallRefused(long number, int error,
                                  const std::function<std::string()>& check) {
  return InChild([&]() -> std::string {
    if (!RefuseSystemCall(number, error)) return "the filter was refused";
    // Both result and errno are compared, since a call that does run can also fail on these
    // arguments, with another error.
    if (syscall(number, -1, 0, -1, 0, 0, 0) != -1 || errno != error) {
      return "the system call still runs";
    }
    return check();
  });
}

}  // namespace ambrel::test
