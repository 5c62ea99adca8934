// The writer of a publication's indented text: carries a row plan out into
// the pending file row by row, never holding the whole text. Rows printed
// afresh are printed from the document as they are written. Rows reused are
// read back from the last store file and each one is taken only when its
// bytes have the checksum the table recorded for it; a row whose bytes
// differ, or that cannot be read, is printed from the document in its
// place. So no byte reaches the file that the module has not printed or
// verified, whatever happened to the last store file.
#pragma once

#include <cstddef>
#include <vector>

#include "store/file_system.h"
#include "store/publication/row_plan.h"
#include "store/publication/row_table.h"
#include "store/safe_file.h"

namespace ambrel {

struct RowsWritten {
  WrittenText text;
  // False when a row printed is not what its table records (too long for a
  // row, or a table made by a save that never wrote): nothing of this print
  // may be kept for the next one.
  bool tableHolds = true;
};

// Writes the indented text of plan into file: a whole plan's rows all
// printed (their lengths and checksums recorded), else each operation's
// rows, reused ones read back from source (the last store file, whose rows
// kept records; null: printed too), printed ones with their checksums
// recorded. Writing stops at the first write that was not whole; the length
// counts on. storeBytes, the size of the store's text (its compact form
// will do), sets the size of the pieces written. Running out of memory fails the write as ENOMEM (any other
// standard exception as EIO), reported as WrittenText::copy.
RowsWritten WriteRows(WritableFile& file, RowPlan& plan, const std::vector<Row>& kept,
                      ReadableFile* source, size_t storeBytes = 0);

}  // namespace ambrel
