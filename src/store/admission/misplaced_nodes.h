// Nodes that stand where the module's store never holds them, and that a
// parse read without an error: a comment or CDATA section that took in what
// followed it (xml/markup_rules.h), and text among the store's elements.
// Each is what damage to a text makes of the elements it held: a comment
// opened and left open until a later one closes it takes in every entry,
// container or root element on the way, and a "<" changed into another byte
// turns an entry into text. Loaded as they read, those would be gone from the
// store, and the next save would write them out of the file.
#pragma once

#include <tinyxml.h>

#include "store/admission/text_refusal.h"
#include "xml/markup_rules.h"

namespace ambrel::admission {

// The level of the store's entries (the root at 1, its containers at 2).
// Above it the module writes no comment, CDATA section or text of its own;
// an entry's content is copied from deltas as they brought it, so a store
// file the module wrote may hold anything inside an entry.
inline constexpr int EntryLevel = 3;

// False (filling *refusal, when given) for a comment or CDATA section found
// by the parse that took in what followed it: CommentHoldsComment,
// CdataHoldsCdata or CdataOutsideRoot at its "<", with the end of what it
// took in. True when found is none.
bool NothingSwallowed(const xml::SwallowingMarkup& found, TextRefusal* refusal = nullptr);

// The first such node of a parse that stands above the entries (at the top
// level, in the root, or in one of the root's children), or none.
xml::SwallowingMarkup SwallowedAboveEntries(const xml::SwallowingFound& found);

// True when no text other than white space stands directly in a container
// (a child of root named as one the module reads: "Groups", "Views",
// "Layouts", a section container, "Users"), or directly in root after its
// first element, between or after the containers; no part of the store
// gives text there a meaning. Text before the root's first element is left
// alone: it is a document's own (a root that holds text alone, say), and the
// skeleton repair appends the containers after it, where the next load must
// find the same. CDATA sections count as text. On false, *refusal (when
// given) gets TextAmongElements with the name of the element holding the
// text and the text's place.
bool NoTextAmongElements(const TiXmlElement& root, TextRefusal* refusal = nullptr);

}  // namespace ambrel::admission
