// splitmix64: a small, fast 64-bit generator of our own, the same sequence
// on every platform and architecture for the same seed.
#pragma once

#include <cstdint>

namespace ambrel::generator {

class SplitMixRandom {
 public:
  explicit SplitMixRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t value = (state_ += 0x9E3779B97F4A7C15ull);
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
  }

 private:
  uint64_t state_;
};

}  // namespace ambrel::generator
