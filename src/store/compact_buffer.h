// The compact text of the last publication, kept between publications so
// that the next one changes only what a delta changed, in place.
//
// One block from malloc that grows with realloc: a block this large is a
// mapping of its own, which realloc moves by remapping its pages rather than
// by copying them, so the text is never held twice while it grows (a
// std::string would hold the old and the new block at once). The text is
// always followed by a zero byte.
#pragma once

#include <cstddef>
#include <vector>

namespace ambrel {

class CompactBuffer {
 public:
  CompactBuffer() = default;
  ~CompactBuffer();
  CompactBuffer(const CompactBuffer&) = delete;
  CompactBuffer& operator=(const CompactBuffer&) = delete;
  // Moving hands the block over; the buffer moved from holds none.
  CompactBuffer(CompactBuffer&& other) noexcept;
  CompactBuffer& operator=(CompactBuffer&& other) noexcept;

  const char* data() const { return data_ != nullptr ? data_ : ""; }
  char* data() { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return data_ != nullptr ? capacity_ + 1 : 0; }

  // Makes room for bytes of text (and the zero byte after them), keeping
  // the text; a block that must grow gets slack bytes more. Throws
  // std::bad_alloc, leaving the buffer as it was.
  void Reserve(size_t bytes, size_t slack = 0);

  // Gives the block back down to room for the text and slack more bytes.
  // Never fails: a block that cannot shrink stays as it is.
  void Fit(size_t slack) noexcept;

  // Sets the text's size, within the room reserved; the bytes beyond the old
  // size hold no meaning until written.
  void Resize(size_t size);

  // Appends size bytes, making room as needed (half again what it holds).
  void Append(const char* bytes, size_t size);

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes of text the block has room for
};

// A run of kept bytes that moves within a buffer, and a run copied into it
// from another text.
struct MovedRun {
  size_t from;
  size_t to;
  size_t length;
};
struct CopiedRun {
  size_t to;
  size_t from;  // offset in the other text
  size_t length;
};

// Rearranges a text in place: moves every run to its new offset, then copies
// the others in from source. The moved runs are in increasing order of both their old and
// their new offsets, and no two destinations overlap; buffer has room for the
// larger of the old and the new text. Each run moving towards the front is
// moved front to back and each moving towards the end back to front, so no
// run is overwritten before it has moved: a run's destination can reach
// only sources that have moved already.
void Rearrange(char* buffer, const std::vector<MovedRun>& moved,
               const std::vector<CopiedRun>& copied, const char* source);

}  // namespace ambrel
