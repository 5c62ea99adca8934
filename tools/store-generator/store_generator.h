// Deterministic generator of realistic store documents and of deltas for
// them, for the benchmarks and for the differential tests. The same shape
// gives the same bytes on every run and on both architectures: the only
// randomness is a 64-bit generator of our own, seeded from the shape.
//
// A generated store is what a large site builds up over years: groups of
// cameras (plain and map groups), per-user and per-user-group view trees of
// nested folders whose views hold layouts, saved layouts, and entries in all
// seven sections, each with several attributes. Names carry the bytes real
// operators type ("&", quotes, non-ASCII letters), and metadata entries hold
// text, so every escaping rule of the printers is exercised in realistic
// amounts.
#pragma once

#include <cstdint>
#include <string>

namespace ambrel::generator {

// The size of a generated store. entries is the number of entries in its
// largest section container, "SuspectTracking"; every other part is sized
// in proportion to it (about 4.9 elements per entry in all, and about 640
// bytes per entry in the indented text form).
struct StoreShape {
  uint32_t entries = 1000;
  uint64_t seed = 1;
};

// The store document as text (compact form, a declaration first): root
// "Kalmo" with Delta 0 and the containers of the store's skeleton, each with
// ID 720896 and, where the module sets it, IsSupported 1.
std::string GenerateStoreText(const StoreShape& shape);

// A delta for a store of a given shape. Half of its section entries replace
// entries the store holds (spread over the whole container), half add new
// ones; the same holds for groups, layouts and views.
struct DeltaShape {
  StoreShape store;
  // Section entries in the delta.
  uint32_t entries = 1;
  uint64_t seed = 2;
  // false: every entry goes to "SuspectTracking" (the container of
  // store.entries entries); true: entries are spread over all seven rows.
  bool allSections = false;
  // When not zero, every deleteEvery-th entry carries Delete="1".
  uint32_t deleteEvery = 0;
  // When not zero, every repeatEvery-th entry repeats the ID of an entry
  // sent earlier in the same delta.
  uint32_t repeatEvery = 0;
  // Groups, layouts and views (in per-user trees and folders) in the delta;
  // every fourth of each has no child nodes, a removal.
  uint32_t groups = 0;
  uint32_t layouts = 0;
  uint32_t views = 0;
};

// The delta document as text: root "Kalmo" with Delta 1 and module
// containers (ID 720896) for what the shape asks for.
std::string GenerateDeltaText(const DeltaShape& shape);

}  // namespace ambrel::generator
