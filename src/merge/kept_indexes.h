// The indexes over the store's root containers (groups, layouts, the
// sections' containers) kept from one delta to the next, so that a delta of a
// few entries into a large container asks the index instead of scanning it.
//
// A container's index is built once the questions answered by scans since
// the store was opened pass IndexedLookupThreshold (building it costs about
// as much as that many scans, so a host that sends one-entry deltas pays at
// most twice what the scans alone would cost), or at once when a merge call
// asks that many itself; from then on every merge call uses it.
//
// An index is true to the document only while every change to its children
// goes through a lookup over it. The owner must Clear() whenever the store is
// replaced, a delta is undone, or a merge throws.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "merge/child_index.h"
#include "merge/merge_context.h"

namespace ambrel::merge {

class KeptIndexes {
 public:
  // The index over parent's children of key.childName for a merge call that
  // will ask `questions` questions under that policy; null when the call
  // should scan.
  ChildIndex* For(TiXmlElement& parent, const ChildKey& key, LookupPolicy policy, size_t questions);

  void Clear() noexcept { kept_.clear(); }

  // The bytes the kept indexes hold.
  size_t Bytes() const;

 private:
  struct Kept {
    TiXmlElement* parent;
    const char* childName;
    // Questions answered by scans of this container so far.
    size_t scanned = 0;
    std::unique_ptr<ChildIndex> index;
  };

  std::vector<Kept> kept_;
};

}  // namespace ambrel::merge
