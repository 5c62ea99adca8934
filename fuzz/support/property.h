// A broken property of a fuzz target: prints what was broken and aborts, which
// libFuzzer reports like a crash, saving the input that broke it.
#pragma once

#include <string>

#include "host_double.h"

namespace ambrel::fuzz {

[[noreturn]] void PropertyBroken(const std::string& property, const std::string& detail);

// Checks a property; the detail is only built when it is broken.
#define AMBREL_FUZZ_CHECK(condition, detail)                                \
  do {                                                                      \
    if (!(condition)) ::ambrel::fuzz::PropertyBroken(#condition, (detail)); \
  } while (0)

// Shows bytes for a report (the host double's one helper for it).
using host_double::Printable;

}  // namespace ambrel::fuzz
