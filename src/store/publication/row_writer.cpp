// The indented text written in pieces, reused rows read back and verified.
#include "store/publication/row_writer.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "store/row_checksum.h"

namespace ambrel {
namespace {

// The indented text goes to the file in pieces, so that what is printed is
// never held whole: every row read back passes through a piece, so its
// blocks are all the memory a save adds. A piece grows with the store, a
// 128th of its text between these bounds: small against the text, so the
// save adds little memory, and large enough that a large store's save is not
// spent in system calls, while a piece still stays in the processor's cache
// between its read, its checksums and its write. The file system starts the
// writeback of each MiB all the same.
constexpr size_t SmallestPieceBytes = size_t{64} << 10;
constexpr size_t LargestPieceBytes = size_t{256} << 10;

class RowWriter {
 public:
  RowWriter(WritableFile& file, ReadableFile* source, size_t storeBytes)
      : file_(file),
        source_(source),
        pieceBytes_(std::clamp(storeBytes / 128, SmallestPieceBytes, LargestPieceBytes)) {}

  // Room for a piece and the row that ends it, so that it rarely grows.
  void ReservePiece() { piece_.reserve(pieceBytes_ + pieceBytes_ / 4); }

  // Prints one row from the document onto the piece and records its
  // checksum; returns its length.
  size_t Print(const Row& row, uint32_t& checksum) {
    const size_t before = piece_.size();
    PrintRow(row, nullptr, &piece_);
    const size_t length = piece_.size() - before;
    checksum = RowChecksum(piece_.data() + before, length);
    result_.text.length += length;
    if (piece_.size() >= pieceBytes_) WritePiece();
    return length;
  }

  // Reads count rows, standing together at from in the source, back a
  // piece's worth at a time into a block of their own, and keeps each one
  // whose bytes have its checksum; every other one is printed from the
  // document in its place. A read that fails or comes short ends reading:
  // the rows from there on are printed. The bytes are checked where they are
  // written from, so nothing can change them in between; a piece whose every
  // row is kept goes to the file from that block as it was read.
  void ReadBack(const Row* rows, size_t count, uint64_t from) {
    for (size_t first = 0; first < count;) {
      size_t end = first;
      size_t length = 0;
      while (end < count &&
             (end == first || length + rows[end].indentedLength <= pieceBytes_)) {
        length += rows[end++].indentedLength;
      }
      const bool read = Read(from, length);
      size_t firstFailed = first;
      if (read) {
        size_t offset = 0;
        for (; firstFailed < end; ++firstFailed) {
          const Row& row = rows[firstFailed];
          if (RowChecksum(block_.get() + offset, row.indentedLength) != row.checksum) break;
          offset += row.indentedLength;
        }
      }
      if (read && firstFailed == end) {
        WritePiece();
        Write(block_.get(), length);
        result_.text.length += length;
      } else {
        TakeOrPrint(rows + first, end - first, read ? firstFailed - first : 0, read);
      }
      from += length;
      first = end;
    }
  }

  // Writes what is left of the piece and answers what was written.
  RowsWritten Finish() {
    WritePiece();
    return result_;
  }

  RowsWritten& result() { return result_; }

 private:
  // Reads length bytes at from into the block; false when there is no
  // source, or the read failed or came short (then nothing more is read).
  bool Read(uint64_t from, size_t length) {
    if (source_ == nullptr) return false;
    if (blockSize_ < length) {
      // A piece's size, or a longer row's; never two blocks at once. Not
      // zeroed: every byte is read before it is looked at.
      block_.reset();
      blockSize_ = std::max(length, pieceBytes_);
      block_.reset(new char[blockSize_]);
    }
    const ReadableFile::ReadCount got = source_->ReadAt(from, block_.get(), length);
    const bool read = got.status.ok() && got.count == length;
    if (!read) source_ = nullptr;
    return read;
  }

  // The rows of a piece not all verified: the first verified ones (read)
  // are taken from the block, each later one that verifies too, and every
  // other one is printed.
  void TakeOrPrint(const Row* rows, size_t count, size_t verified, bool read) {
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
      const Row& row = rows[i];
      const size_t at = offset;
      offset += row.indentedLength;
      if (read &&
          (i < verified || RowChecksum(block_.get() + at, row.indentedLength) == row.checksum)) {
        piece_.append(block_.get() + at, row.indentedLength);
        result_.text.length += row.indentedLength;
        if (piece_.size() >= pieceBytes_) WritePiece();
        continue;
      }
      uint32_t checksum = 0;
      // A print of an untouched row that is not what the table recorded (a
      // table made by a save that never wrote): nothing of this publication
      // is kept for the next one.
      if (Print(row, checksum) != row.indentedLength || checksum != row.checksum) {
        result_.tableHolds = false;
      }
    }
  }

  // Writes the bytes while every earlier write was whole.
  void Write(const char* bytes, size_t size) {
    if (!writing_ || size == 0) return;
    const size_t written = file_.Write(bytes, size);
    result_.text.written += written;
    writing_ = written == size;
  }

  void WritePiece() {
    Write(piece_.data(), piece_.size());
    piece_.clear();
  }

  WritableFile& file_;
  ReadableFile* source_;
  const size_t pieceBytes_;
  RowsWritten result_;
  bool writing_ = true;
  std::string piece_;
  std::unique_ptr<char[]> block_;
  size_t blockSize_ = 0;
};

}  // namespace

RowsWritten WriteRows(WritableFile& file, RowPlan& plan, const std::vector<Row>& kept,
                      ReadableFile* source, size_t storeBytes) {
  RowWriter writer(file, source, storeBytes);
  try {
    writer.ReservePiece();
    if (plan.whole) {
      for (Row& row : plan.printed) {
        const size_t length = writer.Print(row, row.checksum);
        if (length > LongestRow) writer.result().tableHolds = false;
        row.indentedLength = static_cast<uint32_t>(length & LongestRow);
      }
    } else {
      for (const RowOperation& operation : plan.operations) {
        if (operation.kind == RowOperation::Kind::Reuse) {
          writer.ReadBack(kept.data() + operation.first, operation.count, operation.indentedFrom);
          continue;
        }
        // The rows afresh, whose lengths PrintCompactRows measured.
        Row* rows = plan.printed.data() + operation.first;
        for (size_t i = 0; i < operation.count; ++i) {
          if (writer.Print(rows[i], rows[i].checksum) != rows[i].indentedLength) {
            writer.result().tableHolds = false;
          }
        }
      }
    }
    return writer.Finish();
  } catch (const std::bad_alloc&) {
    writer.result().text.copy = Status::FromErrno("print", "the store", ENOMEM);
  } catch (const std::exception&) {
    // Nothing else is thrown while printing; should it be, the save still
    // fails as a save, with its pending file removed. What is not an error
    // (a process stopped, as the tests stop one) is not caught here.
    writer.result().text.copy = Status::FromErrno("print", "the store", EIO);
  }
  return writer.result();
}

}  // namespace ambrel
