// The output area of the printers: bytes written through a raw cursor at the
// end of a std::string, which grows in large steps when an estimate of the
// final size falls short. Writing through a pointer into room made once per
// piece costs far less than the many small appends a string-building printer
// makes; the string is cut to what was written when printing ends.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace ambrel::xml {

class TextBuffer {
 public:
  // Writes after what text already holds, starting with room for expected
  // bytes. text must outlive the buffer and must not be touched until
  // Finish() has been called.
  TextBuffer(std::string& text, size_t expected) : text_(text) {
    const size_t earlier = text_.size();
    Enlarge(earlier + (expected < MinimumRoom ? MinimumRoom : expected));
    Rebase(earlier);
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Returns the cursor with at least size bytes of room after it. The pointer
  // stays valid until the next call of Room.
  char* Room(size_t size) {
    if (static_cast<size_t>(limit_ - cursor_) < size) Grow(size);
    return cursor_;
  }

  // Moves the cursor to end, which lies within the room of the last Room call.
  void Commit(char* end) { cursor_ = end; }

  // Writes size bytes at the cursor.
  void Put(const char* bytes, size_t size) {
    char* out = Room(size);
    std::memcpy(out, bytes, size);
    cursor_ = out + size;
  }

  void Put(char byte) {
    char* out = Room(1);
    *out = byte;
    cursor_ = out + 1;
  }

  // The number of bytes in the string so far, earlier content included.
  size_t Size() const { return static_cast<size_t>(cursor_ - text_.data()); }

  // The byte at offset of the string; valid for offsets below Size().
  const char* At(size_t offset) const { return text_.data() + offset; }

  // Cuts the string to what was written. Called once, when printing ends.
  void Finish() { text_.resize(Size()); }

 private:
  static constexpr size_t MinimumRoom = 256;

  // Makes room for at least size bytes after the cursor.
  void Grow(size_t size);

  // Resizes the string to size bytes, its new part zero until written.
  void Enlarge(size_t size);

  // Points the cursor at offset used of the string, after a reallocation.
  void Rebase(size_t used) {
    cursor_ = &text_[0] + used;
    limit_ = &text_[0] + text_.size();
  }

  std::string& text_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace ambrel::xml
