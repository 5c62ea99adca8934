// Four lanes of multiply-rotate steps over 16-byte blocks, then the tail and
// a final mix: 32-bit arithmetic only, so i386 runs it as fast as x86_64.
#include "store/row_checksum.h"

#include <cstring>

namespace ambrel {
namespace {

constexpr uint32_t Prime1 = 0x9E3779B1u;
constexpr uint32_t Prime2 = 0x85EBCA77u;
constexpr uint32_t Prime3 = 0xC2B2AE3Du;
constexpr uint32_t Prime4 = 0x27D4EB2Fu;
constexpr uint32_t Prime5 = 0x165667B1u;

inline uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

inline uint32_t Word(const unsigned char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// For a fixed lane, a bijection of the word: the multipliers are odd.
inline uint32_t Step(uint32_t lane, uint32_t word) {
  return RotateLeft(lane + word * Prime2, 13) * Prime1;
}

}  // namespace

uint32_t RowChecksum(const char* data, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* const end = bytes + size;
  uint32_t sum = Prime5;
  if (size >= 16) {
    uint32_t lanes[4] = {Prime1 + Prime2, Prime2, 0, 0u - Prime1};
    for (; end - bytes >= 16; bytes += 16) {
      lanes[0] = Step(lanes[0], Word(bytes));
      lanes[1] = Step(lanes[1], Word(bytes + 4));
      lanes[2] = Step(lanes[2], Word(bytes + 8));
      lanes[3] = Step(lanes[3], Word(bytes + 12));
    }
    sum = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
          RotateLeft(lanes[3], 18);
  }
  sum += static_cast<uint32_t>(size);
  for (; end - bytes >= 4; bytes += 4) sum = RotateLeft(sum + Word(bytes) * Prime3, 17) * Prime4;
  for (; bytes < end; ++bytes) sum = RotateLeft(sum + *bytes * Prime5, 11) * Prime1;
  sum ^= sum >> 15;
  sum *= Prime2;
  sum ^= sum >> 13;
  sum *= Prime3;
  sum ^= sum >> 16;
  return sum;
}

}  // namespace ambrel
