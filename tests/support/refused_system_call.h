// A kernel without one system call, for the fallbacks of the code that
// reaches newer calls directly: the check runs in a forked child in which a
// seccomp filter answers every use of that call with an error instead of
// running it, as an older kernel answers ENOSYS.
#pragma once

#include <functional>
#include <string>

namespace ambrel::test {

// Runs check in a child whose calls of system call number fail with error;
// returns what check returned (empty: it held), or how the child ended
// otherwise. Fails, too, when the filter could not be installed or the call
// still runs.
std::string WithSystemCallRefused(long number, int error,
                                  const std::function<std::string()>& check);

}  // namespace ambrel::test
