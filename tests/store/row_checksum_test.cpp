// The checksum a row read back is judged by: every change within one aligned
// group of four bytes changes it, wherever the group stands (the 16-byte
// blocks, the tail's words, its last bytes); rows of other lengths differ.
#include "store/row_checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace ambrel {
namespace {

TEST(RowChecksumTest, EveryChangeWithinAnAlignedWordChangesIt) {
  // Two 16-byte blocks, then two tail words, then three tail bytes.
  const std::string row = "        <Entry ID=\"KL-4711\" Note=\"abcd\" />\n";
  ASSERT_EQ(43u, row.size());
  const uint32_t kept = RowChecksum(row.data(), row.size());
  for (size_t at = 0; at < row.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      if (static_cast<char>(value) == row[at]) continue;
      std::string changed = row;
      changed[at] = static_cast<char>(value);
      ASSERT_NE(kept, RowChecksum(changed.data(), changed.size())) << at << " " << value;
    }
  }
  // Two bytes of one word at once, and a whole word swapped for another.
  for (size_t word = 0; word + 4 <= row.size(); word += 4) {
    std::string changed = row;
    changed[word] ^= 0x20;
    changed[word + 3] ^= 0x01;
    EXPECT_NE(kept, RowChecksum(changed.data(), changed.size())) << word;
    changed.replace(word, 4, "\"/>\n");
    if (changed != row) {
      EXPECT_NE(kept, RowChecksum(changed.data(), changed.size())) << word;
    }
  }
}

TEST(RowChecksumTest, ARowCutShortOrLongerDiffers) {
  const std::string row = "    <Alerts ID=\"720896\" IsSupported=\"1\">\n";
  const uint32_t kept = RowChecksum(row.data(), row.size());
  for (size_t length = 0; length < row.size(); ++length) {
    EXPECT_NE(kept, RowChecksum(row.data(), length)) << length;
  }
  const std::string longer = row + " ";
  EXPECT_NE(kept, RowChecksum(longer.data(), longer.size()));
  EXPECT_EQ(kept, RowChecksum(std::string(row).data(), row.size()));
}

}  // namespace
}  // namespace ambrel
