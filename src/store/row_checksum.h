// A checksum of a row of the store file, kept beside the row so that bytes
// read back from the last store file are taken only when they are what the
// module wrote there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambrel {

// A 32-bit checksum of size bytes. Any change within one aligned group of
// four bytes always changes it (each step is a bijection of the state); any
// other change escapes it with a chance of about one in four thousand
// million. Runs at several bytes per cycle on both builds, as fast as the
// bytes can be read from the page cache.
uint32_t RowChecksum(const char* data, size_t size);

}  // namespace ambrel
