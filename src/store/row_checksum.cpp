// CRC-32C, reflected, from the processor's crc32 instruction where it has
// one, else eight bytes at a time from tables; both give the same value.
//
// The instruction takes three cycles per step but starts one each cycle, so
// a row is cut into blocks of three equal parts, each run as a stream of its
// own, and the three are joined by shifting the earlier ones over the bytes
// after them: the CRC register is linear, so the register after part A then
// part B is the register after A moved over B's length in zeros, xor the
// register of B begun at zero. Moving over a fixed length is a table lookup
// per byte of the register.
#include "store/row_checksum.h"

#include <array>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <nmmintrin.h>
#define AMBREL_CRC_INSTRUCTION 1
#endif

namespace ambrel {
namespace {

// The reflected Castagnoli polynomial.
constexpr uint32_t Polynomial = 0x82F63B78u;

using ByteTables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0]: the register after one byte; tables[k]: after a byte followed
// by k zero bytes (slicing by eight).
constexpr ByteTables MakeByteTables() {
  ByteTables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (Polynomial & (0u - (crc & 1u)));
    tables[0][byte] = crc;
  }
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (size_t k = 1; k < tables.size(); ++k) {
      const uint32_t before = tables[k - 1][byte];
      tables[k][byte] = (before >> 8) ^ tables[0][before & 0xFFu];
    }
  }
  return tables;
}
constexpr ByteTables Tables = MakeByteTables();

inline uint32_t Word32(const unsigned char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint32_t PortableUpdate(uint32_t crc, const unsigned char* bytes, size_t size) {
  for (; size >= 8; bytes += 8, size -= 8) {
    const uint32_t low = crc ^ Word32(bytes);
    const uint32_t high = Word32(bytes + 4);
    crc = Tables[7][low & 0xFFu] ^ Tables[6][(low >> 8) & 0xFFu] ^ Tables[5][(low >> 16) & 0xFFu] ^
          Tables[4][low >> 24] ^ Tables[3][high & 0xFFu] ^ Tables[2][(high >> 8) & 0xFFu] ^
          Tables[1][(high >> 16) & 0xFFu] ^ Tables[0][high >> 24];
  }
  for (; size > 0; ++bytes, --size) crc = (crc >> 8) ^ Tables[0][(crc ^ *bytes) & 0xFFu];
  return crc;
}

#if AMBREL_CRC_INSTRUCTION

// Moves a register over a fixed number of zero bytes: one table per byte of
// the register, the results xored (the move is linear).
using ShiftTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr ShiftTables MakeShiftTables(size_t zeroBytes) {
  // The move is linear, so only each of the register's 32 bits is moved
  // over the zero bytes; every other entry is the xor of those of its bits.
  // That keeps the tables' making within every compiler's constant steps.
  std::array<uint32_t, 32> movedBit{};
  for (size_t bit = 0; bit < movedBit.size(); ++bit) {
    uint32_t crc = uint32_t{1} << bit;
    for (size_t i = 0; i < zeroBytes; ++i) crc = (crc >> 8) ^ Tables[0][crc & 0xFFu];
    movedBit[bit] = crc;
  }
  ShiftTables tables{};
  for (size_t k = 0; k < tables.size(); ++k) {
    for (uint32_t byte = 1; byte < 256; ++byte) {
      uint32_t lowest = 0;
      while ((byte & (uint32_t{1} << lowest)) == 0) ++lowest;
      tables[k][byte] = tables[k][byte & (byte - 1)] ^ movedBit[8 * k + lowest];
    }
  }
  return tables;
}

// Two block sizes: rows are mostly a few hundred bytes, so the short one
// still cuts them into three streams, and the long one joins less often.
constexpr size_t LongPart = 256;
constexpr size_t ShortPart = 32;
constexpr ShiftTables LongShift = MakeShiftTables(LongPart);
constexpr ShiftTables ShortShift = MakeShiftTables(ShortPart);

inline uint32_t Shift(const ShiftTables& tables, uint32_t crc) {
  return tables[0][crc & 0xFFu] ^ tables[1][(crc >> 8) & 0xFFu] ^ tables[2][(crc >> 16) & 0xFFu] ^
         tables[3][crc >> 24];
}

#if defined(__x86_64__)
using Word = uint64_t;
__attribute__((target("sse4.2"))) inline uint32_t Step(uint32_t crc, const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return static_cast<uint32_t>(_mm_crc32_u64(crc, word));
}
#else
using Word = uint32_t;
__attribute__((target("sse4.2"))) inline uint32_t Step(uint32_t crc, const unsigned char* bytes) {
  return _mm_crc32_u32(crc, Word32(bytes));
}
#endif

// Whole blocks of three parts of part bytes each, from bytes on.
template <size_t part>
__attribute__((target("sse4.2"))) inline uint32_t Blocks(uint32_t crc, const unsigned char*& bytes,
                                                         size_t& size, const ShiftTables& shift) {
  for (; size >= 3 * part; bytes += 3 * part, size -= 3 * part) {
    uint32_t first = crc;
    uint32_t second = 0;
    uint32_t third = 0;
    for (size_t at = 0; at < part; at += sizeof(Word)) {
      first = Step(first, bytes + at);
      second = Step(second, bytes + part + at);
      third = Step(third, bytes + 2 * part + at);
    }
    crc = Shift(shift, Shift(shift, first) ^ second) ^ third;
  }
  return crc;
}

__attribute__((target("sse4.2"))) uint32_t InstructionUpdate(uint32_t crc,
                                                             const unsigned char* bytes,
                                                             size_t size) {
  crc = Blocks<LongPart>(crc, bytes, size, LongShift);
  crc = Blocks<ShortPart>(crc, bytes, size, ShortShift);
  for (; size >= sizeof(Word); bytes += sizeof(Word), size -= sizeof(Word)) crc = Step(crc, bytes);
  for (; size > 0; ++bytes, --size) crc = _mm_crc32_u8(crc, *bytes);
  return crc;
}

// Asked once, when the module is loaded: the processor does not change
// under a running process. The compiler's record of the processor is filled
// by a constructor of its own, which may not have run yet.
bool ProcessorHasCrcInstruction() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.2");
}
const bool HasCrcInstruction = ProcessorHasCrcInstruction();

#endif

}  // namespace

uint32_t PortableRowChecksum(const char* data, size_t size) {
  return ~PortableUpdate(~0u, reinterpret_cast<const unsigned char*>(data), size);
}

uint32_t RowChecksum(const char* data, size_t size) {
#if AMBREL_CRC_INSTRUCTION
  if (HasCrcInstruction) {
    return ~InstructionUpdate(~0u, reinterpret_cast<const unsigned char*>(data), size);
  }
#endif
  return PortableRowChecksum(data, size);
}

}  // namespace ambrel
