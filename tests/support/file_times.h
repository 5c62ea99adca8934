// File times set to any second, past 2038 too, from either build: the
// 32-bit build's own time_t cannot hold them.
#pragma once

#include <cstdint>
#include <string>

namespace ambrel::test {

// 2100-01-01 00:00:00 UTC.
inline constexpr int64_t Year2100 = 4102444800;

// Sets the access and modification times of path (not following a link)
// to seconds since the epoch; false, with errno, when the system refuses.
bool SetFileTimes(const std::string& path, int64_t seconds);

}  // namespace ambrel::test
