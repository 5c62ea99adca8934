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
  // Entries of the recovered text that the original holds, but only under
  // another parent: put where they did not stand.
  size_t misplaced = 0;
  bool parsed = false;  // the recovered text parses and holds an entry
};

// Layouts a store file may come in: the module's own print, and what an
// editor or a tool may make of it.
enum class Layout { Own, CrLf, Tabs, TwoSpaces, OneLine };

inline constexpr Layout Layouts[] = {Layout::Own, Layout::CrLf, Layout::Tabs, Layout::TwoSpaces,
                                     Layout::OneLine};

const char* LayoutName(Layout layout);

// Lines of the module's print (a whole store file, or an entry's lines at
// its level) in layout: CR LF line ends, a tab or two blanks per level in
// place of four blanks, or every line's indent and line break left out.
std::string LayOut(const std::string& own, Layout layout);

// The entries of the original (StoreEntries of the module's print), with
// their bytes in the original laid out in layout.
std::vector<StoreEntry> EntriesLaidOut(const std::vector<StoreEntry>& own, const std::string& laid,
                                       Layout layout);

// Scores a recovered text against the original (its entries, with their
// bytes in the damaged file's layout, as EntriesLaidOut gives them) and the
// damage done to it.
RecoveryScore ScoreRecovery(const std::vector<StoreEntry>& original, const DamagedCopy& damage,
                            const std::string& recovered, Layout layout = Layout::Own);

}  // namespace ambrel::bench
