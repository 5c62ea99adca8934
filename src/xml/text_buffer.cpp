// The growth of the printers' output area, and the one platform-specific
// step in it: large buffers are backed by huge pages where the system
// offers them.
#include "xml/text_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace ambrel::xml {
namespace {

// The size of a huge page on x86, in both of its modes.
constexpr uintptr_t HugePageSize = uintptr_t{2} << 20;

// Buffers smaller than this keep ordinary pages: they hold at most one whole
// huge page, and the gain would be small.
constexpr size_t HugePageWorthwhile = 2 * HugePageSize;

// Asks the system to back the whole huge pages inside [data, data + size)
// with huge pages. A print writes every byte of its buffers once, and with
// ordinary pages a fifth of its time goes to taking one page fault per 4 KB
// of fresh memory; with huge pages that is one fault per 2 MB. The advice
// only changes how memory already ours is mapped, never its content or its
// size, and where the system offers no huge pages it is ignored.
void AdviseHugePages(char* data, size_t size) {
  if (size < HugePageWorthwhile) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (start + HugePageSize - 1) & ~(HugePageSize - 1);
  const uintptr_t end = (start + size) & ~(HugePageSize - 1);
  if (end > begin) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
}

}  // namespace

void TextBuffer::Grow(size_t size) {
  const size_t used = Size();
  const size_t needed = used + size;
  // Half again as much: few regrowths for a wrong estimate, and a bounded
  // overshoot when the estimate was only a little short.
  size_t grown = text_.size() + text_.size() / 2;
  if (grown < needed) grown = needed;
  Enlarge(grown);
  Rebase(used);
}

void TextBuffer::Enlarge(size_t size) {
  // Reserved first, so the advice comes before the zero filling of resize
  // touches the new memory.
  text_.reserve(size);
  AdviseHugePages(&text_[0], text_.capacity());
  text_.resize(size);
}

}  // namespace ambrel::xml
