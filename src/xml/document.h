// The system's XML document: a TiXmlDocument that carries the nesting limit
// MaxParseDepth, applies it to every parse and every file load, and reports
// errors by the system's error table. Every parse of the module goes through
// ParseText or LoadFile of this type, so the limit holds for deltas and store
// files alike.
#pragma once

#include <tinyxml.h>

#include <string>

#include "xml/error_table.h"
#include "xml/markup_rules.h"

namespace ambrel::xml {

// Elements may nest this many levels. The library's parser, printer, copy
// and destructor all recurse once per level, so a deeper document could
// exhaust the stack of the host process, and crafting one takes a few bytes
// per level; 100 is far beyond any real store.
inline constexpr int MaxParseDepth = 100;

// An element may carry this many attributes. The library compares each new
// attribute with all earlier ones of its element, so one start tag costs the
// square of its attribute count, and a single start tag of a few megabytes
// could hold the host far longer than the load of any real store. The limit
// lies far above the attributes of any real element, and low enough that a
// document that fills every element up to it parses at a small multiple of
// a realistic delta's cost per byte; that worst cost rises faster than the
// limit.
inline constexpr int MaxAttributesPerElement = 100;

class Document : public TiXmlDocument {
 public:
  // Every constructor sets maxParseDepth() to MaxParseDepth; copies carry
  // it and the error state along with the nodes.
  Document() = default;
  using TiXmlDocument::TiXmlDocument;
  Document(const Document& other) = default;
  Document& operator=(const Document& other);

  // Parses a zero-terminated text as the library does (nodes are appended to
  // what the document holds; the error state is cleared first), with two
  // checks: markup of any kind in the content of an element at level
  // maxParseDepth() is refused with ErrorNestingTooDeep, and an element whose
  // start tag holds more than MaxAttributesPerElement attributes with
  // ErrorTooManyAttributes, both at the markup's "<". A refusal sets the
  // error flag with its id, records the offset of that "<" (refusedAt; the
  // library's ErrorRow and ErrorCol read 0), keeps the nodes read before the
  // refused markup and returns null. The first error of a parse is the one
  // kept, so an error the library meets before the refused markup is
  // reported instead. The library's own
  // LoadFile calls this too, so a file load obeys the limits as well.
  //
  // However deep or long the text, the library never nests deeper than the
  // limit, and never reads past the text's terminator (it would, in UTF-8,
  // for a character cut short there).
  //
  // Without parsing data, into a document without children (every ParseText
  // and LoadFile), the walk that checks (WalkText in xml/markup_rules.h)
  // builds the tree as the library would; a text it declines is parsed by
  // the library as above, after that walk.
  //
  // Not covered: reading a document from a stream (operator>>), whose
  // pre-reading in the library recurses on its own; the system never does.
  const char* Parse(const char* text, TiXmlParsingData* data = nullptr,
                    TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) override;

  // The error of the last parse, load or insertion by the system's table (0
  // when none), and its text ("" when none). These hide the library's own
  // accessors, which number errors differently and know no nesting error.
  int ErrorId() const;
  const char* ErrorDesc() const;

  int maxParseDepth() const { return maxParseDepth_; }

  // Where the last Parse met the markup it refused for a limit: the offset of
  // its "<" in the text parsed; meaningful only when ErrorId() is
  // ErrorNestingTooDeep or ErrorTooManyAttributes.
  size_t refusedAt() const { return refusedAt_; }

  // Where the last Parse ended at the top level; meaningful only when it
  // reported no error. The library ends a parse without one at text outside
  // any node and in a declaration that is not well formed, and takes the
  // text's end for the end of a comment, a CDATA section or other markup.
  const TopLevelEnd& topLevelEnd() const { return topLevelEnd_; }

  // The comments and CDATA sections of the last Parse that took in what
  // followed them (xml/markup_rules.h); meaningful only when it reported no
  // error and read the whole text.
  const SwallowingFound& swallowing() const { return swallowing_; }

  // True when the last Parse built the tree by the walk (WalkText) rather
  // than by the library's parser. The walk declines, among others, every
  // text with a declaration inside an element, so such a tree holds
  // declarations at the top level only.
  bool builtByWalk() const { return builtByWalk_; }

 protected:
  TiXmlNode* Clone() const override;

 private:
  // The library's parse of text (or of a padded copy when the library could
  // read past its end), the pointer it returns made relative to text.
  const char* ParseWhole(const char* text, TiXmlParsingData* data, TiXmlEncoding encoding);

  int maxParseDepth_ = MaxParseDepth;
  // Set by a refusal: ErrorNestingTooDeep, ErrorTooManyAttributes, or
  // NoError. The library cannot record an id beyond its own table, so the
  // refusal is recorded there as its generic error, which it raises only for
  // stream input; this tells the two apart.
  int refusedWith_ = NoError;
  size_t refusedAt_ = 0;
  TopLevelEnd topLevelEnd_;
  SwallowingFound swallowing_;
  bool builtByWalk_ = false;
};

// Clears the document and parses the text into it, as the library parses a
// whole document with the encoding detected from the text. Returns true when
// the document holds the parsed text without error; on false the document's
// error id and text tell why and it keeps whatever the parse had read.
bool ParseText(Document& document, const char* text);

}  // namespace ambrel::xml
