// What every merge of one delta works against: the store's root element and
// the way stored elements are looked up.
#pragma once

#include <tinyxml.h>

#include <cstddef>

#include "store/store_document.h"
#include "xml/edit_journal.h"

namespace ambrel::merge {

// How a merge finds the stored elements that a delta element addresses.
enum class LookupPolicy {
  // Per merge call: a plain scan when the delta asks few questions of a
  // container, an index built once over it when it asks many.
  Automatic = 0,
  // Always a plain scan of the stored siblings, in document order, for every
  // delta element: the reference behaviour.
  PlainScan = 1,
  // Always an index, even for a single delta element.
  Index = 2,
};

// A merge call that asks more than this many questions of one stored
// container builds an index over it; fewer use the plain scan. Building the
// index costs several full scans of the same container, and a scan that
// finds its element stops early, so up to this many questions the scan is
// the cheaper one or close to it (bench/merge_bench measures both); above,
// the index keeps a delta of K entries into N stored ones at O(N + K).
inline constexpr size_t IndexedLookupThreshold = 4;

// True when a merge call that will look up `questions` delta elements in one
// stored container should build an index over it.
inline bool ShouldIndex(LookupPolicy policy, size_t questions) {
  switch (policy) {
    case LookupPolicy::PlainScan:
      return false;
    case LookupPolicy::Index:
      return true;
    case LookupPolicy::Automatic:
      break;
  }
  return questions > IndexedLookupThreshold;
}

struct MergeContext {
  // The store's root element; null when the store has none, and then every
  // merge changes nothing.
  TiXmlElement* storeRoot;
  // Where every change to the store is recorded, so that the delta can be
  // undone; EditJournal::Unrecorded() makes every change final at once.
  xml::EditJournal& edits;
  LookupPolicy lookupPolicy = LookupPolicy::Automatic;
  // The sections merged, in their order.
  const SectionTable* sections = &SectionRows();
  // When true the caller hands its delta over: a delta element that is
  // stored whole is moved out of the delta into the store instead of copied,
  // which saves a copy of every merged element; the caller must not use the
  // delta afterwards but to destroy it. When false the merges only read it.
  bool takeDeltaElements = false;
};

}  // namespace ambrel::merge
