// The print of a whole store in both text forms and its row table, in one
// walk: for a load, which judges a store file on what the next save writes
// of it, and for a publication that reuses no row.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <vector>

#include "store/compact_buffer.h"
#include "store/publication/row_table.h"

namespace ambrel {

// A load's print of the store it loaded: what the first publication of that
// store sends and saves, so that the store is printed once.
struct StorePrint {
  CompactBuffer compact;
  // The whole table, lengths and checksums recorded.
  std::vector<Row> rows;
  // The whole indented text: the text loaded itself when that is the print.
  std::string indented;
  // Whether the text loaded was the print byte for byte.
  bool sameAsLoaded = false;
  // False when a row is too long for the table: nothing of it is kept.
  bool rowsFit = true;
};

// Prints document, comparing the indented print with loaded, the store's
// text as it was loaded, as it goes: a store file the module wrote is its
// print, and its text is taken as it is, never printed into memory beside
// it; another one's print is held from the first row that differs. loaded
// is left empty either way. Throws std::bad_alloc.
StorePrint PrintLoadedStore(const TiXmlDocument& document, std::string& loaded);

// Prints the compact form of every row of rows, the whole table of
// document's print, into compact (replacing its text), and records each
// row's lengths. Returns false when a row is too long for the table. Throws
// std::bad_alloc, leaving compact's text undefined.
bool PrintCompactWhole(const TiXmlDocument& document, std::vector<Row>& rows,
                       CompactBuffer& compact);

}  // namespace ambrel
