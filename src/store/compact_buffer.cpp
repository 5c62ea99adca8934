// The kept compact text and its rearrangement in place.
#include "store/compact_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ambrel {

CompactBuffer::~CompactBuffer() { std::free(data_); }

CompactBuffer::CompactBuffer(CompactBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  // Without this, both destructors would free the same block.
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

CompactBuffer& CompactBuffer::operator=(CompactBuffer&& other) noexcept {
  // Moving a buffer onto itself would otherwise free its text and leave it empty.
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

void CompactBuffer::Reserve(size_t bytes, size_t slack) {
  // The null check makes even Reserve(0) on a buffer without a block allocate room for the zero
  // byte.
  if (bytes <= capacity_ && data_ != nullptr) return;
  void* grown = std::realloc(data_, bytes + slack + 1);
  // A failed realloc leaves the old block allocated, and data_ still points to it.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = bytes + slack;
  data_[size_] = '\0';
}

void CompactBuffer::Fit(size_t slack) noexcept {
  if (data_ == nullptr || capacity_ <= size_ + slack) return;
  if (void* fitted = std::realloc(data_, size_ + slack + 1)) {
    data_ = static_cast<char*>(fitted);
    capacity_ = size_ + slack;
  }
}

void CompactBuffer::Resize(size_t size) {
  size_ = size;
  if (data_ != nullptr) data_[size_] = '\0';
}

void CompactBuffer::Append(const char* bytes, size_t size) {
  if (size_ + size > capacity_ || data_ == nullptr) {
    // With size 90 and capacity 100, appending 20 bytes reserves 150; appending 80 reserves the
    // 170 needed.
    const size_t grown = capacity_ + capacity_ / 2;
    Reserve(grown > size_ + size ? grown : size_ + size);
  }
  std::memcpy(data_ + size_, bytes, size);
  Resize(size_ + size);
}

void Rearrange(char* buffer, const std::vector<MovedRun>& moved,
               const std::vector<CopiedRun>& copied, const char* source) {
  for (const MovedRun& run : moved) {
    if (run.to < run.from) std::memmove(buffer + run.to, buffer + run.from, run.length);
  }
  // With runs 0 to 4 of length 6 and 6 to 12 of length 5, moving the first one first would
  // overwrite bytes 6 to 9 of the second.
  for (auto run = moved.rbegin(); run != moved.rend(); ++run) {
    if (run->to > run->from) std::memmove(buffer + run->to, buffer + run->from, run->length);
  }
  // Copied last, since a destination here may cover the old place of a moved run.
  for (const CopiedRun& run : copied) std::memcpy(buffer + run.to, source + run.from, run.length);
}

}  // namespace ambrel
