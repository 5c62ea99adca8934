// What a publication keeps for the next one: the compact text it sent, the
// row table of its print, and the length of the store file that holds that
// print. A publication that reuses rows changes both in place: the room is
// made before its save (the only step that can fail), and the change is
// applied once the publication stands; one that does not stand drops the
// change, so there is nothing to undo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/compact_buffer.h"
#include "store/publication/row_plan.h"
#include "store/publication/row_table.h"

namespace ambrel {

// The room the compact text keeps for growth, as a share of its size: most
// deltas then change it without a new block, and the block that grows is
// remapped, not copied, so the share can be small: this room and the row
// table (a few words a row) are all that is held between calls beyond the
// text itself.
inline constexpr size_t CompactGrowthShare = 512;

class KeptTexts {
 public:
  const CompactBuffer& compact() const { return compact_; }
  const std::vector<Row>& rows() const { return rows_; }
  // The length of the store file whose rows the table records: the next
  // publication reads its reused rows back from a file of that length and
  // verifies each. None when its rows are not to be read back.
  const std::optional<uint64_t>& savedLength() const { return savedLength_; }
  size_t Bytes() const { return compact_.capacity() + rows_.capacity() * sizeof(Row); }

  // How a plan that reuses rows changes the texts: the compact text's kept
  // runs moved and its printed rows copied in, and the table made in its
  // own block, by the same moves, or in a block of its own when that one
  // lacks the room or holds far more.
  struct Change {
    std::vector<MovedRun> movedText;
    std::vector<CopiedRun> copiedText;
    size_t textSize = 0;
    std::vector<MovedRun> movedRows;
    std::vector<CopiedRun> copiedRows;
    size_t rowCount = 0;
    bool ownTable = false;
    std::vector<Row> table;
  };

  // Makes the change of plan (not whole), whose printed rows' compact forms
  // PrintCompactRows measured, and the room it needs. Throws std::bad_alloc
  // with the texts unchanged.
  Change PlanChange(const RowPlan& plan);

  // Applies change: printedCompact holds the compact forms of plan's printed
  // rows, in order. With keepRows false the table is dropped, and the next
  // publication prints every row. saved: the store file now holds the
  // print, savedLength bytes of it.
  void Apply(Change& change, const RowPlan& plan, const std::string& printedCompact, bool keepRows,
             std::optional<uint64_t> savedLength) noexcept;

  // The block of a whole print, made in place of the kept compact text (no
  // second copy is held); a whole print that does not stand leaves nothing
  // kept.
  CompactBuffer& compactForWholePrint() { return compact_; }

  // Takes rows, the table of a whole print already in the compact text's
  // block, as Apply does.
  void TakeWhole(std::vector<Row>& rows, bool keepRows,
                 std::optional<uint64_t> savedLength) noexcept;

 private:
  void SetSaved(std::optional<uint64_t> savedLength) noexcept;

  CompactBuffer compact_;
  std::vector<Row> rows_;
  std::optional<uint64_t> savedLength_;
};

}  // namespace ambrel
