// How much of a store a recovery brought back, measured the same way for
// any recovered text: both texts are read with the module's XML layer and
// their entries printed as the module prints them (the elements under each
// container, and under the account trees of "Views" the elements under
// those), so that only content counts, never the layout of a text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "damage_generator.h"

namespace ambrel::bench {

struct StoreEntry {
  std::string parent;  // the container's name, and for an account tree its start tag
  std::string text;    // as the module prints it at its level
  size_t begin = 0;    // its bytes in the text it was read from, when that is
  size_t end = 0;      // the module's print (else 0, 0)
};

// The entries of a store text, in order; empty when the text does not parse.
std::vector<StoreEntry> StoreEntries(const std::string& text);

struct RecoveryScore {
  size_t entries = 0;    // of the original
  size_t untouched = 0;  // whose bytes the damage did not touch
  size_t cameBack = 0;   // of those, present in the recovered text
  // Entries of the recovered text that the original does not hold: the
  // damage changed their bytes and left them whole elements...
  size_t notInOriginal = 0;
  // ...and of those, the ones that are no element of the damaged file
  // either (not its bytes, nor, when it still parses, one of its entries
  // as printed): made up by the recovery.
  size_t notInDamaged = 0;
  bool parsed = false;   // the recovered text parses and holds an entry
};

// Scores a recovered text against the original (the module's print, with
// its entries from StoreEntries) and the damage done to it.
RecoveryScore ScoreRecovery(const std::vector<StoreEntry>& original, const DamagedCopy& damage,
                            const std::string& recovered);

}  // namespace ambrel::bench
