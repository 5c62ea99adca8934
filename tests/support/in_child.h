// A check run in a forked child, so that what it does to the process (a
// seccomp filter, an allocation that fails from then on, a crash) ends with
// the child.
#pragma once

#include <functional>
#include <string>

namespace ambrel::test {

// Runs check in a forked child; returns what it returned (empty: it held),
// "the check threw" when it threw, or "the child crashed: " and what it had
// written when the child did not end normally.
std::string InChild(const std::function<std::string()>& check);

}  // namespace ambrel::test
