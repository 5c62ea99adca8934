// The checksum a row read back is judged by: the standard CRC-32C, the same
// from the processor's instruction and from tables at every length and
// alignment (each block size, the word tail, the byte tail), and every
// change within 32 consecutive bits changes it.
#include "store/row_checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace ambrel {
namespace {

TEST(RowChecksumTest, IsTheStandardCrc32c) {
  // The check values of the CRC catalogue and of RFC 3720 (iSCSI).
  const struct {
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xE3069283u},
      {std::string(32, '\0'), 0x8A9136AAu},
      {std::string(32, '\xFF'), 0x62A8AB43u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.crc, RowChecksum(c.bytes.data(), c.bytes.size())) << c.bytes.size();
    EXPECT_EQ(c.crc, PortableRowChecksum(c.bytes.data(), c.bytes.size())) << c.bytes.size();
  }
}

TEST(RowChecksumTest, TheInstructionAndTheTablesAgreeAtEveryLengthAndAlignment) {
  std::string text;
  for (int i = 0; text.size() < 2000 + 8; ++i) {
    text += "        <Entry ID=\"KL-" + std::to_string(4711 + i * 37) + "\" Note=\"&amp;\xC3\xA9\" />\n";
  }
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; length <= 2000; ++length) {
      ASSERT_EQ(PortableRowChecksum(text.data() + start, length),
                RowChecksum(text.data() + start, length))
          << start << " " << length;
    }
  }
}

TEST(RowChecksumTest, EveryChangeWithin32ConsecutiveBitsChangesIt) {
  // Long enough for both block sizes, the word tail and the byte tail.
  std::string row;
  while (row.size() < 3 * 256 + 3 * 32 + 13) row += "        <Entry ID=\"KL-4711\" Note=\"abcd\" />\n";
  row.resize(3 * 256 + 3 * 32 + 13);
  const uint32_t kept = RowChecksum(row.data(), row.size());
  for (size_t at = 0; at < row.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      if (static_cast<char>(value) == row[at]) continue;
      std::string changed = row;
      changed[at] = static_cast<char>(value);
      ASSERT_NE(kept, RowChecksum(changed.data(), changed.size())) << at << " " << value;
    }
  }
  // The first and last bits of four bytes at once, at every offset, and four
  // bytes swapped for others.
  for (size_t at = 0; at + 4 <= row.size(); ++at) {
    std::string changed = row;
    changed[at] ^= 0x01;
    changed[at + 3] ^= static_cast<char>(0x80);
    ASSERT_NE(kept, RowChecksum(changed.data(), changed.size())) << at;
    changed.replace(at, 4, "\"/>\n");
    if (changed != row) {
      ASSERT_NE(kept, RowChecksum(changed.data(), changed.size())) << at;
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
