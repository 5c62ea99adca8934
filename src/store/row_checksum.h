// A checksum of a row of the store file, kept beside the row so that bytes
// read back from the last store file are taken only when they are what the
// module wrote there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambrel {

// The CRC-32C (Castagnoli) of size bytes, as iSCSI and ext4 compute it.
// Catches every change confined to 32 consecutive bits (so every change
// within one aligned group of four bytes, and every change of up to four
// adjacent bytes) and every change of up to three bits in a row shorter
// than 256 MiB; any other change escapes it with a chance of about one in
// four thousand million. Uses the processor's CRC instruction where it has
// one (SSE4.2, three streams at once: several bytes per cycle on both
// builds), else tables.
uint32_t RowChecksum(const char* data, size_t size);

// The same value from tables alone, on any processor: what RowChecksum
// falls back on.
uint32_t PortableRowChecksum(const char* data, size_t size);

}  // namespace ambrel
