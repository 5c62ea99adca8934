// The system's XML document: a TiXmlDocument that carries the nesting limit
// MaxParseDepth and reports errors by the system's error table. Every parse
// and every load of the module goes through ParseText, so the limit holds for
// deltas and store files alike.
#pragma once

#include <string>

#include <tinyxml.h>

#include "xml/error_table.h"

namespace ambrel::xml {

// Elements may nest this many levels. The library's parser, printer, copy and
// destructor all recurse once per level, so a deeper document could exhaust
// the stack of the host process; 100 is far beyond any real store.
inline constexpr int MaxParseDepth = 100;

class Document : public TiXmlDocument {
 public:
  Document();
  explicit Document(const char* documentName);
  explicit Document(const std::string& documentName);
  Document(const Document& other);
  Document& operator=(const Document& other);
  ~Document() override = default;

  // Parses a zero-terminated text under maxParseDepth(). Called by the
  // library's own LoadFile too, so a file load obeys the limit as well.
  const char* Parse(const char* text, TiXmlParsingData* data = nullptr,
                    TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) override;

  // The error of the last parse, by the system's table (0 when none). These
  // hide the library's own accessors, which number errors differently.
  int ErrorId() const;
  const char* ErrorDesc() const;

  int maxParseDepth() const { return maxParseDepth_; }

 protected:
  TiXmlNode* Clone() const override;

 private:
  int maxParseDepth_ = MaxParseDepth;
  int nestingErrorId_ = NoError;  // ErrorNestingTooDeep after a refusal
};

// Clears the document and parses the text into it, as the library parses a
// whole document with the encoding detected from the text. Returns true when
// the document holds the parsed text without error; on false the document's
// error id and text tell why and it keeps whatever the parse had read.
bool ParseText(Document& document, const char* text);

}  // namespace ambrel::xml
