// The table behind the indexed child lookup: from a key (an exact byte
// string) to the chain of the children that carry it, as the numbers of the
// first and the last node of the chain. It is a flat open-addressing table
// whose keys are copied into one arena, so that building it over a container
// of N children costs N hashes and a few large allocations, not N small ones.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace ambrel::merge {

class ChainTable {
 public:
  static constexpr size_t End = static_cast<size_t>(-1);

  struct Chain {
    size_t head = End;  // End when the chain is empty
    size_t tail = End;
  };

  ChainTable();
  ChainTable(const ChainTable&) = delete;
  ChainTable& operator=(const ChainTable&) = delete;

  // The chain of the key, or null when the key was never added. A chain that
  // was emptied stays in the table, empty.
  Chain* Find(std::string_view key);

  // The chain of the key, added empty when the key is new. The reference
  // lives until the next FindOrAdd.
  Chain& FindOrAdd(std::string_view key);

 private:
  struct Slot {
    size_t hash = 0;
    const char* key = nullptr;  // null: the slot is free
    size_t length = 0;
    Chain chain;
  };

  size_t SlotOf(std::string_view key, size_t hash) const;
  const char* CopyKey(std::string_view key);
  void Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> arena_;
  char* arenaNext_ = nullptr;
  size_t arenaLeft_ = 0;
};

}  // namespace ambrel::merge
