// The planning step of a publication: from the edits made to the store
// since the last print and the rows kept of that print, the rows of the new
// print as a list of operations, each reusing rows of the last print or
// printing rows afresh. It reads the document and the journal and changes
// nothing; what the operations say is carried out by the writer of the
// indented text (row_writer.h) and by the kept texts (kept_texts.h).
//
// A row is reused only when no edit touched it or anything in it; every
// other row, and the lines of the root and of its children always, is
// printed afresh. So the new print is byte for byte a print of the whole
// document.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/publication/row_table.h"
#include "xml/edit_journal.h"

namespace ambrel {

// count rows of the new table, in row order.
struct RowOperation {
  enum class Kind : uint8_t {
    // The last table's rows from first on, which stand together at
    // compactFrom in the last compact text and at indentedFrom in the last
    // store file, compactLength and indentedLength bytes long together.
    Reuse,
    // The plan's printed rows from first on.
    Print,
  };
  Kind kind;
  size_t first;
  size_t count;
  size_t compactFrom = 0;
  size_t compactLength = 0;
  uint64_t indentedFrom = 0;
  uint64_t indentedLength = 0;
};

struct RowPlan {
  // No row is reused: printed is the whole new table, and operations is
  // empty.
  bool whole = false;
  // The rows printed afresh, in row order: their node and kind (lengths and
  // checksums are the print's).
  std::vector<Row> printed;
  // The new table, in order (unless whole).
  std::vector<RowOperation> operations;
};

// Plans the rows of document's print. kept is the last print's table (empty
// when there is none to reuse), edits what was done to document since that
// print (null when that is not known: every row is printed). A node placed
// at the root's own level is printed whole too.
RowPlan PlanRows(const TiXmlDocument& document, const xml::EditJournal* edits,
                 const std::vector<Row>& kept);

}  // namespace ambrel
