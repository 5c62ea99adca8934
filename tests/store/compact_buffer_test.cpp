// The kept compact text: rearranged in place exactly as a text built anew
// from the same runs, and unchanged when it cannot grow.
#include "store/compact_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace ambrel {
namespace {

// The old text cut into runs; each kept run (in order) or replaced by new
// bytes; the new text built by appending, and the same made in place.
TEST(CompactBufferTest, RearrangingInPlaceGivesTheTextBuiltAnew) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string old;
    std::vector<std::pair<size_t, size_t>> cuts;  // offset, length
    const int pieces = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i) {
      const size_t length = random() % 9;
      cuts.push_back({old.size(), length});
      for (size_t b = 0; b < length; ++b) old.push_back(static_cast<char>('a' + random() % 26));
    }
    std::string expected;
    std::string fresh;
    std::vector<MovedRun> moved;
    std::vector<CopiedRun> copied;
    for (const auto& [offset, length] : cuts) {
      if (random() % 3 == 0) continue;  // dropped
      if (random() % 3 == 0) {          // replaced by new bytes of another length
        const size_t newLength = random() % 9;
        copied.push_back({expected.size(), fresh.size(), newLength});
        for (size_t b = 0; b < newLength; ++b) fresh.push_back(static_cast<char>('0' + b));
        expected += fresh.substr(fresh.size() - newLength);
        continue;
      }
      moved.push_back({offset, expected.size(), length});
      expected += old.substr(offset, length);
    }
    CompactBuffer buffer;
    buffer.Append(old.data(), old.size());
    buffer.Reserve(std::max(old.size(), expected.size()));
    Rearrange(buffer.data(), moved, copied, fresh.data());
    buffer.Resize(expected.size());
    ASSERT_EQ(expected, std::string(buffer.data(), buffer.size())) << "trial " << trial;
    ASSERT_EQ('\0', buffer.data()[buffer.size()]);
  }
}

TEST(CompactBufferTest, RoomThatCannotBeHadLeavesTheTextAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer stops the process at a request this large";
#endif
  CompactBuffer buffer;
  const std::string text = "<?xml ?><Kalmo Delta=\"0\" />";
  buffer.Append(text.data(), text.size());
  EXPECT_THROW(buffer.Reserve(SIZE_MAX / 2), std::bad_alloc);
  EXPECT_EQ(text, std::string(buffer.data(), buffer.size()));
}

}  // namespace
}  // namespace ambrel
