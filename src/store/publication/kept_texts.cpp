// The kept texts changed in place by a publication that stands.
#include "store/publication/kept_texts.h"

namespace ambrel {

KeptTexts::Change KeptTexts::PlanChange(const RowPlan& plan) {
  Change change;
  size_t to = 0;
  size_t fresh = 0;
  for (const RowOperation& operation : plan.operations) {
    if (operation.kind == RowOperation::Kind::Reuse) {
      change.movedText.push_back(MovedRun{operation.compactFrom, to, operation.compactLength});
      to += operation.compactLength;
    } else {
      size_t length = 0;
      for (size_t i = 0; i < operation.count; ++i) {
        length += plan.printed[operation.first + i].compactLength;
      }
      change.copiedText.push_back(CopiedRun{to, fresh, length});
      to += length;
      fresh += length;
    }
    change.rowCount += operation.count;
  }
  change.textSize = to;

  const size_t needed = change.rowCount;
  const size_t slack = needed / CompactGrowthShare + RowsReserved;
  if (rows_.capacity() < needed || rows_.capacity() > needed + 2 * slack) {
    change.ownTable = true;
    change.table.reserve(needed + slack);
  } else {
    // In place: the operations as bytes of the table's block.
    constexpr size_t RowBytes = sizeof(Row);
    size_t row = 0;
    for (const RowOperation& operation : plan.operations) {
      if (operation.kind == RowOperation::Kind::Reuse) {
        change.movedRows.push_back(
            MovedRun{operation.first * RowBytes, row * RowBytes, operation.count * RowBytes});
      } else {
        change.copiedRows.push_back(
            CopiedRun{row * RowBytes, operation.first * RowBytes, operation.count * RowBytes});
      }
      row += operation.count;
    }
  }
  // Room last, the only step that touches the kept block; the moves into it
  // at Apply cannot fail.
  compact_.Reserve(change.textSize, change.textSize / CompactGrowthShare);
  return change;
}

void KeptTexts::Apply(Change& change, const RowPlan& plan, const std::string& printedCompact,
                      bool keepRows, std::optional<uint64_t> savedLength) noexcept {
  Rearrange(compact_.data(), change.movedText, change.copiedText, printedCompact.data());
  compact_.Resize(change.textSize);
  if (!keepRows) {
    rows_.clear();
    SetSaved(savedLength);
    return;
  }
  if (change.ownTable) {
    // Within the room reserved: nothing is allocated.
    std::vector<Row>& table = change.table;
    for (const RowOperation& operation : plan.operations) {
      const Row* from =
          (operation.kind == RowOperation::Kind::Reuse ? rows_.data() : plan.printed.data()) +
          operation.first;
      table.insert(table.end(), from, from + operation.count);
    }
    rows_.swap(table);
  } else {
    // Within the block's capacity, which PlanChange found large enough.
    if (change.rowCount > rows_.size()) rows_.resize(change.rowCount);
    Rearrange(reinterpret_cast<char*>(rows_.data()), change.movedRows, change.copiedRows,
              reinterpret_cast<const char*>(plan.printed.data()));
    rows_.resize(change.rowCount);
  }
  // A delta that removed much gives the compact text's block back, down to
  // the text and its room.
  const size_t room = compact_.size() / CompactGrowthShare;
  if (compact_.capacity() > compact_.size() + 1 + 2 * room) compact_.Fit(room);
  SetSaved(savedLength);
}

void KeptTexts::TakeWhole(std::vector<Row>& rows, bool keepRows,
                          std::optional<uint64_t> savedLength) noexcept {
  if (keepRows) {
    rows_.swap(rows);
  } else {
    rows_.clear();
  }
  SetSaved(savedLength);
}

void KeptTexts::SetSaved(std::optional<uint64_t> savedLength) noexcept {
  // The module's own record of what it wrote, never anything learned from
  // the file.
  savedLength_.reset();
  if (savedLength && !rows_.empty()) savedLength_ = savedLength;
}

}  // namespace ambrel
