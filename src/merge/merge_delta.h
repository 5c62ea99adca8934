// The work behind IOCTL request code 2: merging a delta document into the
// store.
#pragma once

#include <cstdint>

namespace ambrel {

// Parses the length bytes at data as a delta document and merges it into
// StoreDocument; publishes the store once when the delta touched it.
// Returns -1 when the text does not parse, else 0.
int MergeDelta(const char* data, uint32_t length);

}  // namespace ambrel
