// The rows of a store's print, as a publication records them for the next
// one: each entry (a child of a child of the root, printed whole), each node
// printed whole above that level, and the opening and closing lines of the
// root and of each child of it that prints its children on lines, in
// document order. A row records its printed length in both text forms and a
// checksum of its indented print, so that the next publication can take its
// bytes from the last compact text and the last store file, verified.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace ambrel {

enum class RowKind : uint8_t { Entry, Whole, Opening, Closing };

// Packed to four bytes so that the checksum costs no padding on x86_64:
// 16 bytes a row on i386, 20 on x86_64.
#pragma pack(push, 4)
struct Row {
  const TiXmlNode* node;
  uint32_t compactLength;
  uint32_t indentedLength : 30;
  uint32_t kind : 2;  // a RowKind
  // RowChecksum of the row's indented print, as the module wrote it.
  uint32_t checksum;

  RowKind Kind() const { return static_cast<RowKind>(kind); }
};
#pragma pack(pop)
// Moved and copied as bytes within a table's block.
static_assert(std::is_trivially_copyable_v<Row>);

// Rows longer than a row can record are never kept.
inline constexpr size_t LongestRow = (size_t{1} << 30) - 1;

// Rows a new table reserves beyond the last one's: a delta of a few
// entries adds no more.
inline constexpr size_t RowsReserved = 16;

// A row of node, of kind, its lengths and checksum not yet known.
Row RowOf(RowKind kind, const TiXmlNode& node);

// The row's depth in the print: 0 for the root's level, 1 for its children,
// 2 for entries.
int RowDepth(const Row& row);

// Prints row's compact form onto compact and its indented form onto
// indented, either of them null to leave it out. When only the compact form
// is printed, returns what the indented form adds to it; else 0.
size_t PrintRow(const Row& row, std::string* compact, std::string* indented);

// Prints the compact form of every row onto compact and records both
// lengths in the row (the indented one from what it adds). Returns false
// when a row is too long for a row to record.
bool PrintCompactRows(std::vector<Row>& rows, std::string& compact);

}  // namespace ambrel
