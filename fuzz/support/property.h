// A broken property of a fuzz target: prints what was broken and aborts, which
// libFuzzer reports like a crash, saving the input that broke it.
#pragma once

#include <string>

namespace ambrel::fuzz {

[[noreturn]] void PropertyBroken(const std::string& property, const std::string& detail);

// Checks a property; the detail is only built when it is broken.
#define AMBREL_FUZZ_CHECK(condition, detail)                                \
  do {                                                                      \
    if (!(condition)) ::ambrel::fuzz::PropertyBroken(#condition, (detail)); \
  } while (0)

// Shows bytes for a report: printable ASCII as it is, everything else escaped,
// cut after limit bytes.
std::string Printable(const std::string& bytes, size_t limit = 400);

}  // namespace ambrel::fuzz
