// Random stores and deltas built to make the identity rules of the merges
// collide: few distinct names and IDs, so that duplicates, elements without
// their identifying attribute, map and plain groups of one name, repeated
// delta elements, childless removals, carried layouts, nested folders and
// chains of account changes all occur often. The same seed gives the same
// text on every run and on both architectures.
#pragma once

#include <cstdint>
#include <string>

namespace ambrel::test {

struct CollidingShape {
  uint64_t seed = 1;
  // Elements per stored container (and per view level); the pools of names
  // and IDs grow with it, so large shapes still collide.
  uint32_t stored = 6;
  // Elements per delta container.
  uint32_t delta = 4;
};

// A store document (compact text) with every container of the skeleton.
std::string CollidingStoreText(const CollidingShape& shape);

// A delta document (compact text) for such a store, with groups, view trees,
// layouts, entries of every section and account changes; a few containers
// are repeated or not addressed to the module.
std::string CollidingDeltaText(const CollidingShape& shape);

}  // namespace ambrel::test
