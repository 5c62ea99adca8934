// The publication's rows, the compact text rearranged in place, and the
// indented text written row by row, the reused rows read back and verified.
#include "store/publication.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "store/admission/store_text.h"
#include "store/row_checksum.h"
#include "xml/text_printer.h"

namespace ambrel {
namespace {

// Rows a publication reserves beyond the last one's: a delta of a few
// entries adds no more.
constexpr size_t RowsReserved = 16;

// The indented text goes to the file in pieces, so that what is printed is
// never held whole: every row read back passes through a piece, so its
// blocks are all the memory a save adds. A piece is a 128th of the compact
// text, from 64 KiB to 256 KiB: small against the text, and a quarter of
// the system calls of pieces of 64 KiB for a large store, whose publication
// then takes a fifth less time (larger pieces gained nothing more), while a
// piece still stays in the processor's cache between its read, its
// checksums and its write. The file system starts the writeback of each
// MiB all the same.
constexpr size_t SmallestPieceBytes = size_t{64} << 10;
constexpr size_t LargestPieceBytes = size_t{256} << 10;
size_t PieceBytesFor(size_t compactSize) {
  return std::clamp(compactSize / 128, SmallestPieceBytes, LargestPieceBytes);
}

// The room the compact text keeps for growth, as a share of its size: most
// deltas then change it without a new block, and the block that grows is
// remapped, not copied, so the share can be small: this room and the row
// table (a few words a row) are all the module holds between calls
// beyond the text itself.
constexpr size_t GrowthShare = 512;

// The level of node below its document (the root at 1, the root's children
// at 2, entries at 3), or 0 when it is not in document.
int LevelIn(const TiXmlDocument& document, const TiXmlNode* node) {
  int level = 0;
  for (; node != nullptr && node != &document; node = node->Parent()) ++level;
  return node == &document ? level : 0;
}

// node's ancestor at level, node being at from (at least level).
const TiXmlNode* AncestorAt(const TiXmlNode* node, int from, int level) {
  for (; from > level; --from) node = node->Parent();
  return node;
}

bool Contains(const std::vector<const TiXmlNode*>& sorted, const TiXmlNode* node) {
  return std::binary_search(sorted.begin(), sorted.end(), node);
}

void SortUnique(std::vector<const TiXmlNode*>& nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

}  // namespace

struct Publication::Plan {
  // The rows printed afresh, in row order: when every row is (whole), the
  // whole new table.
  std::vector<Row> rows;
  // Otherwise the new table in runs, in row order: count rows from the last
  // table (kept, standing at indentedFrom in the last store file) or from
  // rows, starting at from there.
  struct RowRun {
    size_t from;
    size_t count;
    bool kept;
    size_t indentedFrom;
  };
  std::vector<RowRun> runs;
  size_t rowCount = 0;
  size_t compactSize = 0;
  // How Commit makes the new table: in the last table's block, moving its
  // kept rows and copying the fresh ones in; or, when that block lacks the
  // room or holds far more, in a block of its own (table), reserved here.
  std::vector<MovedRun> movedRows;
  std::vector<CopiedRun> copiedRows;
  bool ownTable = false;
  std::vector<Row> table;
  // The compact form of the rows printed afresh, in row order (not used
  // when everything is).
  std::string freshCompact;
  // Every row printed afresh: the compact text is printed whole, and the
  // indented rows are printed as they are written.
  bool whole = false;
  // A row too long for the table: nothing of this publication is kept.
  bool tooLong = false;
  // The compact text's rearrangement: kept runs moved, fresh rows copied
  // in; and what Revert copies back (the rows that were not kept).
  std::vector<MovedRun> moved;
  std::vector<CopiedRun> copied;
  std::string dropped;
  std::vector<CopiedRun> restored;
  size_t oldCompactSize = 0;
  bool compactChanged = false;
  // The store file of the last publication, its rows to be read back;
  // null when they are printed.
  std::unique_ptr<ReadableFile> source;
  // The whole indented text, when a load's judgement had it printed
  // (PrintIndented), and the document printed.
  std::string printed;
  const TiXmlDocument* printedFor = nullptr;
  size_t indentedLength = 0;
};

Publication::Publication() = default;
Publication::~Publication() = default;

void Publication::Forget() {
  plan_.reset();
  rows_.clear();
  rows_.shrink_to_fit();
  savedLength_.reset();
}

int Publication::DepthOf(const Row& row) {
  if (static_cast<RowKind>(row.kind) == RowKind::Entry) return 2;
  const TiXmlNode* parent = row.node->Parent();
  return parent == nullptr || parent->Type() == TiXmlNode::TINYXML_DOCUMENT ? 0 : 1;
}

size_t Publication::PrintRow(const Row& row, std::string* compact, std::string* indented) {
  const int depth = DepthOf(row);
  switch (static_cast<RowKind>(row.kind)) {
    case RowKind::Entry:
    case RowKind::Whole:
      if (compact != nullptr && indented == nullptr) {
        return xml::PrintCompactForm(*row.node, *compact, depth);
      }
      xml::PrintTextForms(*row.node, compact, indented, {}, depth);
      return 0;
    case RowKind::Opening:
      return xml::PrintOpeningLine(*row.node->ToElement(), depth, compact, indented);
    case RowKind::Closing:
      return xml::PrintClosingLine(*row.node->ToElement(), depth, compact, indented);
  }
  return 0;
}

void Publication::Prepare(const TiXmlDocument& document, const xml::EditJournal* edits,
                          FileSystem& fileSystem, const std::string& storeName) {
  if (edits == nullptr && plan_ != nullptr && plan_->printedFor == &document) return;
  plan_ = std::make_unique<Plan>();
  try {
    PlanRows(document, edits);
    if (plan_->tooLong && !plan_->whole) {
      // A row too long to reuse: printed whole, and nothing of it kept.
      plan_ = std::make_unique<Plan>();
      PlanRows(document, nullptr);
    }
    if (!plan_->whole) {
      PlanTable();
      OpenSource(fileSystem, storeName);
    }
    if (plan_->whole) {
      PrintWhole(document, 0, nullptr);
    } else {
      ReuseCompact();
    }
  } catch (...) {
    // Nothing kept has changed yet, unless the compact text was being
    // printed whole, which only a publication without rows to reuse does.
    if (plan_->whole) Forget();
    plan_.reset();
    throw;
  }
}

void Publication::PlanRows(const TiXmlDocument& document, const xml::EditJournal* edits) {
  using Touch = xml::EditJournal::Touch;
  Plan& plan = *plan_;
  plan.whole = edits == nullptr || rows_.empty();
  // What the edits reached: entries changed where they stand; nodes gone
  // from where they stood (removed, or placed at the end of some parent);
  // children of the root whose entries changed; children of the root placed
  // anew, whose entries are all new.
  std::vector<const TiXmlNode*> changedEntries;
  std::vector<const TiXmlNode*> gone;
  std::vector<const TiXmlNode*> changedContainers;
  std::vector<const TiXmlNode*> placedContainers;
  if (!plan.whole) {
    for (const xml::EditJournal::Touched& touched : edits->TouchedNodes()) {
      if (touched.touch != Touch::Changed) gone.push_back(touched.node);
      if (touched.touch == Touch::Removed) continue;
      const int level = LevelIn(document, touched.node);
      if (level >= 3) {
        const TiXmlNode* entry = AncestorAt(touched.node, level, 3);
        changedContainers.push_back(entry->Parent());
        // An entry placed is new: it stands in the new end of its container.
        if (level > 3 || touched.touch != Touch::Placed) changedEntries.push_back(entry);
      } else if (level == 2) {
        (touched.touch == Touch::Placed ? placedContainers : changedContainers)
            .push_back(touched.node);
      } else if (level == 1 && touched.touch == Touch::Placed) {
        plan.whole = true;
      }
    }
    SortUnique(changedEntries);
    SortUnique(gone);
    SortUnique(changedContainers);
    SortUnique(placedContainers);
  }

  // Where each container's entries stand among the last rows, found in one
  // pass over the rows (the nodes themselves are not read).
  struct OldBlock {
    const TiXmlNode* container;
    size_t first;  // its first entry row
    size_t end;    // past its last entry row
    size_t compact;
    size_t indented;
  };
  std::vector<OldBlock> blocks;
  if (!plan.whole) {
    size_t compact = 0;
    size_t indented = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Row& row = rows_[i];
      compact += row.compactLength;
      indented += row.indentedLength;
      if (static_cast<RowKind>(row.kind) == RowKind::Opening && DepthOf(row) == 1) {
        blocks.push_back(OldBlock{row.node, i + 1, i + 1, compact, indented});
      } else if (static_cast<RowKind>(row.kind) == RowKind::Entry && !blocks.empty() &&
                 blocks.back().end == i) {
        blocks.back().end = i + 1;
      }
    }
  }
  const auto blockOf = [&](const TiXmlNode* container) -> const OldBlock* {
    for (const OldBlock& block : blocks) {
      if (block.container == container) return &block;
    }
    return nullptr;
  };

  if (plan.whole) plan.rows.reserve(rows_.size() + RowsReserved);
  std::vector<bool> oldKept(plan.whole ? 0 : rows_.size(), false);
  size_t newCompact = 0;

  const auto fresh = [&](RowKind kind, const TiXmlNode& node) {
    Row row{&node, 0, 0, static_cast<uint32_t>(kind) & 3u, 0};
    if (!plan.whole) {
      // The compact form only: the indented one is printed as it is
      // written (WriteIndented), its length known from this print.
      const size_t compactBefore = plan.freshCompact.size();
      const size_t overhead = PrintRow(row, &plan.freshCompact, nullptr);
      const size_t compactLength = plan.freshCompact.size() - compactBefore;
      const size_t indentedLength = compactLength + overhead;
      if (compactLength > UINT32_MAX || indentedLength > LongestRow) plan.tooLong = true;
      row.compactLength = static_cast<uint32_t>(compactLength);
      row.indentedLength = static_cast<uint32_t>(indentedLength & LongestRow);
      plan.copied.push_back(CopiedRun{newCompact, compactBefore, compactLength});
      newCompact += compactLength;
      Plan::RowRun* run = plan.runs.empty() ? nullptr : &plan.runs.back();
      if (run != nullptr && !run->kept) {
        ++run->count;
      } else {
        plan.runs.push_back({plan.rows.size(), 1, false, 0});
      }
    }
    plan.rows.push_back(row);
    ++plan.rowCount;
  };
  // Reuses the last row i, at offsets compact and indented there.
  const auto keep = [&](size_t i, size_t compact, size_t indented) {
    const Row& kept = rows_[i];
    MovedRun* last = plan.moved.empty() ? nullptr : &plan.moved.back();
    if (last != nullptr && last->from + last->length == compact &&
        last->to + last->length == newCompact) {
      last->length += kept.compactLength;
    } else {
      plan.moved.push_back(MovedRun{compact, newCompact, kept.compactLength});
    }
    newCompact += kept.compactLength;
    // Rows next to each other in the last table stand next to each other in
    // the last store file too.
    Plan::RowRun* run = plan.runs.empty() ? nullptr : &plan.runs.back();
    if (run != nullptr && run->kept && run->from + run->count == i) {
      ++run->count;
    } else {
      plan.runs.push_back({i, 1, true, indented});
    }
    ++plan.rowCount;
    oldKept[i] = true;
  };
  const auto freshEntriesFrom = [&](const TiXmlNode* item) {
    for (; item != nullptr; item = item->NextSibling()) fresh(RowKind::Entry, *item);
  };
  // The entries of container: reused where nothing touched them. A
  // container's children change only by removals and by nodes placed at its
  // end, so its entries are the last ones that are not gone, in their order,
  // followed by the new ones.
  const auto entries = [&](const TiXmlNode& container) {
    const OldBlock* block = plan.whole ? nullptr : blockOf(&container);
    if (block == nullptr || Contains(placedContainers, &container)) {
      freshEntriesFrom(container.FirstChild());
      return;
    }
    const bool changed = Contains(changedContainers, &container);
    const TiXmlNode* lastStanding = nullptr;
    size_t compact = block->compact;
    size_t indented = block->indented;
    for (size_t i = block->first; i < block->end; ++i) {
      const Row& row = rows_[i];
      if (!changed) {
        keep(i, compact, indented);
      } else if (!Contains(gone, row.node)) {
        lastStanding = row.node;
        if (Contains(changedEntries, row.node)) {
          fresh(RowKind::Entry, *row.node);
        } else {
          keep(i, compact, indented);
        }
      }
      compact += row.compactLength;
      indented += row.indentedLength;
    }
    if (changed) {
      freshEntriesFrom(lastStanding != nullptr ? lastStanding->NextSibling()
                                               : container.FirstChild());
    }
  };

  const TiXmlElement* root = document.RootElement();
  for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (node != root || !xml::PrintsChildrenOnLines(*root)) {
      fresh(RowKind::Whole, *node);
      continue;
    }
    fresh(RowKind::Opening, *root);
    for (const TiXmlNode* child = root->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
      const TiXmlElement* container = child->ToElement();
      if (container == nullptr || !xml::PrintsChildrenOnLines(*container)) {
        fresh(RowKind::Whole, *child);
        continue;
      }
      fresh(RowKind::Opening, *child);
      entries(*child);
      fresh(RowKind::Closing, *child);
    }
    fresh(RowKind::Closing, *root);
  }
  if (plan.whole) {
    // The table grew by doubling; the one kept until the next publication
    // is cut to its rows.
    if (plan.rows.capacity() > plan.rows.size() + RowsReserved) plan.rows.shrink_to_fit();
    return;
  }
  plan.compactSize = newCompact;

  // What Revert copies back: every row of the last publication not kept.
  size_t offset = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!oldKept[i]) {
      plan.restored.push_back(CopiedRun{offset, plan.dropped.size(), rows_[i].compactLength});
      plan.dropped.append(compact_.data() + offset, rows_[i].compactLength);
    }
    offset += rows_[i].compactLength;
  }
  plan.oldCompactSize = compact_.size();
}

void Publication::PlanTable() {
  Plan& plan = *plan_;
  const size_t needed = plan.rowCount;
  const size_t slack = needed / GrowthShare + RowsReserved;
  if (rows_.capacity() < needed || rows_.capacity() > needed + 2 * slack) {
    plan.ownTable = true;
    plan.table.reserve(needed + slack);
    return;
  }
  // In place: the runs as bytes of the table's block.
  constexpr size_t RowBytes = sizeof(Row);
  size_t to = 0;
  for (const Plan::RowRun& run : plan.runs) {
    if (run.kept) {
      plan.movedRows.push_back(MovedRun{run.from * RowBytes, to * RowBytes, run.count * RowBytes});
    } else {
      plan.copiedRows.push_back(
          CopiedRun{to * RowBytes, run.from * RowBytes, run.count * RowBytes});
    }
    to += run.count;
  }
}

void Publication::CommitTable() noexcept {
  Plan& plan = *plan_;
  if (plan.ownTable) {
    // Within the room reserved: nothing is allocated.
    for (const Plan::RowRun& run : plan.runs) {
      const Row* from = (run.kept ? rows_.data() : plan.rows.data()) + run.from;
      plan.table.insert(plan.table.end(), from, from + run.count);
    }
    rows_.swap(plan.table);
    return;
  }
  // Within the block's capacity, which PlanTable found large enough.
  if (plan.rowCount > rows_.size()) rows_.resize(plan.rowCount);
  Rearrange(reinterpret_cast<char*>(rows_.data()), plan.movedRows, plan.copiedRows,
            reinterpret_cast<const char*>(plan.rows.data()));
  rows_.resize(plan.rowCount);
}

void Publication::OpenSource(FileSystem& fileSystem, const std::string& storeName) {
  if (!savedLength_) return;
  OpenedForReading opened = fileSystem.OpenForReading(storeName);
  // A file of another length is not the one the last publication saved:
  // none of its rows would verify, so none is read. Whatever has the length
  // is read, each row taken only as its checksum allows.
  if (opened.status.ok() && opened.file->Identity().size == *savedLength_) {
    plan_->source = std::move(opened.file);
  }
}

const std::string* Publication::PrintIndented(const TiXmlDocument& document, std::string& text) {
  plan_ = std::make_unique<Plan>();
  bool same = false;
  try {
    PlanRows(document, nullptr);
    same = PrintWhole(document, admission::IndentedSizeExpected(text), &plan_->printed, &text);
  } catch (...) {
    // The compact text was being printed whole.
    Forget();
    throw;
  }
  plan_->printedFor = &document;
  return same ? nullptr : &plan_->printed;
}

bool Publication::PrintWhole(const TiXmlDocument& document, size_t expected, std::string* indented,
                             std::string* loaded) {
  Plan& plan = *plan_;
  compact_.Resize(0);
  // Sized before it is printed, so that the block rarely grows while it is:
  // by the indented text's size when it is expected (the compact text is
  // that text less its line ends and indentation), else by a walk that reads
  // lengths only (its estimate leaves out escapes). Fit gives the excess
  // back.
  if (expected != 0) {
    compact_.Reserve(expected);
  } else {
    const size_t estimate = xml::EstimateTextFormSizes(document).compact;
    compact_.Reserve(estimate + estimate / 16);
  }
  std::string piece;
  std::string indentedPiece;
  bool same = indented != nullptr && loaded != nullptr;
  size_t indentedLength = 0;
  for (Row& row : plan.rows) {
    piece.clear();
    indentedPiece.clear();
    std::string* rowIndented = same ? &indentedPiece : indented;
    const size_t indentedBefore = rowIndented != nullptr ? rowIndented->size() : 0;
    // Without the indented form: what it would add to the compact one, so
    // its size is known before it is written, or without writing it.
    const size_t overhead = PrintRow(row, &piece, rowIndented);
    const size_t rowLength =
        rowIndented != nullptr ? rowIndented->size() - indentedBefore : piece.size() + overhead;
    // Without the indented form its checksum is taken as it is written.
    if (rowIndented != nullptr)
      row.checksum = RowChecksum(rowIndented->data() + indentedBefore, rowLength);
    if (same && loaded->compare(indentedLength, rowLength, indentedPiece) != 0) {
      // The print so far is the loaded text's start. It is copied into a
      // block of the print's expected size (the loaded one, grown, would
      // double), and the loaded text is let go. A text in another layout
      // (one line, tabs) may be far shorter than its print, which grown by
      // doubling would hold twice itself: the block is sized by a walk that
      // reads lengths only (its estimate leaves out escapes) when that is
      // larger.
      // The loaded text goes before the block is made, but for the start
      // printed so far, which in another layout is a line or none.
      same = false;
      std::string start = loaded->substr(0, indentedLength);
      std::string().swap(*loaded);
      const size_t estimate = xml::EstimateTextFormSizes(document).indented;
      indented->reserve(std::max(expected, estimate + estimate / 16));
      indented->assign(start);
      std::string().swap(start);
      indented->append(indentedPiece);
    }
    if (piece.size() > UINT32_MAX || rowLength > LongestRow) plan.tooLong = true;
    row.compactLength = static_cast<uint32_t>(piece.size());
    row.indentedLength = static_cast<uint32_t>(rowLength & LongestRow);
    indentedLength += rowLength;
    compact_.Append(piece.data(), piece.size());
  }
  if (same) {
    // The loaded text is the print, unless it goes on past it.
    same = indentedLength == loaded->size();
    loaded->resize(indentedLength);
    indented->swap(*loaded);
  }
  plan.indentedLength = indentedLength;
  compact_.Fit(compact_.size() / GrowthShare);
  plan.compactChanged = true;
  return same;
}

void Publication::ReuseCompact() {
  Plan& plan = *plan_;
  const size_t newSize = plan.compactSize;
  // Room first, the only step that can fail; then the moves, which cannot.
  compact_.Reserve(newSize, newSize / GrowthShare);
  Rearrange(compact_.data(), plan.moved, plan.copied, plan.freshCompact.data());
  compact_.Resize(newSize);
  plan.compactChanged = true;
}

SaveOutcome Publication::Save(FileSystem& fileSystem, const std::string& storeName,
                              SaveFailure& failure) {
  const TextWriter writeIndented = [this](WritableFile& file) { return WriteIndented(file); };
  return SaveTextSafely(fileSystem, writeIndented, storeName.c_str(), failure);
}

WrittenText Publication::WriteIndented(WritableFile& file) {
  Plan& plan = *plan_;
  WrittenText result;
  bool writing = true;
  const size_t pieceBytes = PieceBytesFor(compact_.size());
  std::string piece;
  // Writes the bytes while every earlier write was whole.
  const auto write = [&](const char* bytes, size_t size) {
    if (!writing || size == 0) return;
    const size_t written = file.Write(bytes, size);
    result.written += written;
    writing = written == size;
  };
  const auto writePiece = [&] {
    write(piece.data(), piece.size());
    piece.clear();
  };
  // Prints one row from the document onto the end of the piece and returns
  // its length; the row's checksum is that of its print.
  const auto printRow = [&](const Row& row, uint32_t& checksum) {
    const size_t before = piece.size();
    PrintRow(row, nullptr, &piece);
    const size_t length = piece.size() - before;
    checksum = RowChecksum(piece.data() + before, length);
    result.length += length;
    return length;
  };
  // Reads count kept rows, standing together at from in the last store file,
  // back a piece's worth at a time into a block of their own, and keeps each
  // one whose bytes have its checksum; every other one is printed from the
  // document in its place. A read that fails or comes short ends reading:
  // the rows from there on are printed. The bytes are checked where they
  // are written from, so nothing can change them in between; a piece whose
  // every row is kept goes to the file from that block as it was read.
  std::unique_ptr<char[]> readBlock;
  size_t readBlockSize = 0;
  const auto readBack = [&](const Row* rows, size_t count, uint64_t from) {
    for (size_t first = 0; first < count;) {
      size_t end = first;
      size_t length = 0;
      while (end < count &&
             (end == first || length + rows[end].indentedLength <= pieceBytes)) {
        length += rows[end++].indentedLength;
      }
      bool read = false;
      if (plan.source != nullptr) {
        if (readBlockSize < length) {
          // A piece's size, or a longer row's; never two blocks at once.
          // Not zeroed: every byte is read before it is looked at.
          readBlock.reset();
          readBlockSize = std::max(length, pieceBytes);
          readBlock.reset(new char[readBlockSize]);
        }
        const ReadableFile::ReadCount got = plan.source->ReadAt(from, readBlock.get(), length);
        read = got.status.ok() && got.count == length;
        if (!read) plan.source.reset();
      }
      size_t firstFailed = first;
      if (read) {
        size_t offset = 0;
        for (; firstFailed < end; ++firstFailed) {
          const Row& row = rows[firstFailed];
          if (RowChecksum(readBlock.get() + offset, row.indentedLength) != row.checksum) break;
          offset += row.indentedLength;
        }
      }
      if (read && firstFailed == end) {
        writePiece();
        write(readBlock.get(), length);
        result.length += length;
      } else {
        size_t offset = 0;
        for (size_t i = first; i < end; ++i) {
          const Row& row = rows[i];
          const size_t at = offset;
          offset += row.indentedLength;
          if (read && (i < firstFailed ||
                       RowChecksum(readBlock.get() + at, row.indentedLength) == row.checksum)) {
            piece.append(readBlock.get() + at, row.indentedLength);
            result.length += row.indentedLength;
          } else {
            uint32_t checksum = 0;
            // A print of an untouched row that is not what the table
            // recorded (a table made by a save that never wrote): nothing of
            // this publication is kept for the next one.
            if (printRow(row, checksum) != row.indentedLength || checksum != row.checksum) {
              plan.tooLong = true;
            }
          }
          if (piece.size() >= pieceBytes) writePiece();
        }
      }
      from += length;
      first = end;
    }
  };
  if (!plan.printed.empty()) {
    result.length = plan.printed.size();
    result.written = file.Write(plan.printed.data(), plan.printed.size());
    return result;
  }
  try {
    // Room for a piece and the row that ends it, so that it rarely grows.
    piece.reserve(pieceBytes + pieceBytes / 4);
    if (plan.whole) {
      for (Row& row : plan.rows) {
        const size_t length = printRow(row, row.checksum);
        if (length > LongestRow) plan.tooLong = true;
        row.indentedLength = static_cast<uint32_t>(length & LongestRow);
        if (piece.size() >= pieceBytes) writePiece();
      }
    } else {
      for (const Plan::RowRun& run : plan.runs) {
        if (run.kept) {
          readBack(rows_.data() + run.from, run.count, run.indentedFrom);
          continue;
        }
        // The rows afresh, whose lengths Prepare measured.
        Row* rows = plan.rows.data() + run.from;
        for (size_t i = 0; i < run.count; ++i) {
          if (printRow(rows[i], rows[i].checksum) != rows[i].indentedLength) plan.tooLong = true;
          if (piece.size() >= pieceBytes) writePiece();
        }
      }
    }
    writePiece();
  } catch (const std::bad_alloc&) {
    result.copy = FileStatus{ENOMEM};
  } catch (const std::exception&) {
    // Nothing else is thrown while printing; should it be, the save still
    // fails as a save, with its pending file removed. What is not an error
    // (a process stopped, as the tests stop one) is not caught here.
    result.copy = FileStatus{EIO};
  }
  plan.indentedLength = result.length;
  return result;
}

void Publication::Commit(bool saved) noexcept {
  if (plan_ == nullptr) return;
  savedLength_.reset();
  if (plan_->tooLong) {
    rows_.clear();
  } else if (plan_->whole) {
    rows_.swap(plan_->rows);
  } else {
    CommitTable();
    // A delta that removed much gives the compact text's block back, down to
    // the text and its room (the room Revert needed is no longer needed).
    const size_t room = compact_.size() / GrowthShare;
    if (compact_.capacity() > compact_.size() + 1 + 2 * room) compact_.Fit(room);
  }
  // The module's own record of what it wrote, never anything learned from
  // the file: the next publication reads the rows back from the file of
  // this length and verifies each.
  if (saved && !rows_.empty()) savedLength_ = plan_->indentedLength;
  plan_.reset();
}

void Publication::Revert() noexcept {
  if (plan_ == nullptr) return;
  Plan& plan = *plan_;
  if (plan.compactChanged) {
    if (plan.whole) {
      // The text printed whole replaced the last one: nothing to reuse.
      Forget();
    } else {
      std::vector<MovedRun>& back = plan.moved;
      for (MovedRun& run : back) std::swap(run.from, run.to);
      Rearrange(compact_.data(), back, plan.restored, plan.dropped.data());
      compact_.Resize(plan.oldCompactSize);
    }
  }
  plan_.reset();
}

}  // namespace ambrel
