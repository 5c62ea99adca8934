// The direct build of a document's tree. It walks the text once, in the
// library parser's own order of steps, with an explicit stack of the open
// elements; every test that decides where a value ends is the library's,
// taken from a table of byte classes made for the call (the locale's
// classes, the white-space condensing switch). Rows and columns are counted
// by a copy of the library's cursor, stamped at the same positions in the
// same order, so that even its quirks (a UTF-8 lead byte that swallows what
// follows, CR LF as one line end) give the same locations.
#include "xml/direct_parse.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xml/character_classes.h"
#include "xml/node_links.h"
#include "xml/parser_rules.h"

namespace ambrel::xml {
namespace {

// Appends node as the last child of parent, as LinkEndChild does (without
// its checks, which walk up to the document for every node).
void Link(TiXmlNode& parent, TiXmlNode* node) noexcept {
  RelinkNode(parent, parent.LastChild(), *node);
}

// Appends n bytes at p to out. Into an empty string they go as a string of
// their own, moved in: its buffer holds exactly them, where growing the
// string would double its capacity (as the library's appends do).
void AppendRun(std::string& out, const char* p, size_t n) {
  if (out.empty()) {
    out = std::string(p, n);
  } else {
    out.append(p, n);
  }
}

// --- Byte classes of one call ------------------------------------------------

enum : uint16_t {
  kWhite = 1 << 0,      // the library's white space: the locale's isspace, LF, CR
  kNameStart = 1 << 1,  // may begin a name
  kNameChar = 1 << 2,   // may continue a name
  // Bytes that end a run of plain characters in an element's text, in
  // single-byte and in UTF-8 reading: the terminator, "<", "&", white space
  // when condensing, and in UTF-8 the lead bytes of longer sequences.
  kTextStopSingle = 1 << 3,
  kTextStopUtf8 = 1 << 4,
  // The same in a quoted attribute value: the terminator, "&", both quotes.
  kValueStopSingle = 1 << 5,
  kValueStopUtf8 = 1 << 6,
  // Bytes the cursor counts as one column of one byte.
  kStampPlainSingle = 1 << 7,
  kStampPlainUtf8 = 1 << 8,
};

class ByteClasses {
 public:
  explicit ByteClasses(bool condensing) {
    const rules::LocaleClasses locale;
    for (int i = 0; i < 256; ++i) {
      const auto byte = static_cast<unsigned char>(i);
      const char c = static_cast<char>(byte);
      uint16_t bits = 0;
      const bool white = locale.IsSpace(byte) || c == '\n' || c == '\r';
      if (white) bits |= kWhite;
      // The library takes every byte from 127 up for a letter.
      const bool alpha = byte < 127 ? locale.IsAlpha(byte) : true;
      const bool alphaNum = byte < 127 ? locale.IsAlphaNum(byte) : true;
      if (alpha || c == '_') bits |= kNameStart;
      if (alphaNum || c == '_' || c == '-' || c == '.' || c == ':') bits |= kNameChar;
      const bool longer = TiXmlBase::utf8ByteTable[byte] != 1;
      const bool textStop = byte == 0 || c == '<' || c == '&' || (condensing && white);
      if (textStop) bits |= kTextStopSingle;
      if (textStop || longer) bits |= kTextStopUtf8;
      const bool valueStop = byte == 0 || c == '&' || c == '"' || c == '\'';
      if (valueStop) bits |= kValueStopSingle;
      if (valueStop || longer) bits |= kValueStopUtf8;
      const bool stampSpecial = byte == 0 || c == '\r' || c == '\n' || c == '\t';
      if (!stampSpecial) bits |= kStampPlainSingle;
      if (!stampSpecial && byte < 0x80) bits |= kStampPlainUtf8;
      bits_[i] = bits;
    }
  }
  bool Has(char c, uint16_t bit) const { return (bits_[static_cast<unsigned char>(c)] & bit) != 0; }

 private:
  uint16_t bits_[256];
};

// --- The build -------------------------------------------------------------

class Builder {
 public:
  Builder(TiXmlDocument& document, const char* text, TiXmlEncoding encoding, int maxParseDepth,
          int maxAttributes)
      : document_(document),
        text_(text),
        encoding_(encoding),
        maxParseDepth_(static_cast<size_t>(maxParseDepth)),
        maxAttributes_(maxAttributes),
        condensing_(TiXmlBase::IsWhiteSpaceCondensed()),
        classes_(condensing_),
        tabSize_(document.TabSize()) {
    cursor_.row = 0;
    cursor_.col = 0;
  }

  // True with the tree built and *end set; false when the text is declined.
  bool Build(const char** end) {
    p_ = text_;
    // The library's document-level steps: a byte order mark decides the
    // encoding (declined here), white space is skipped, then node after node.
    if (encoding_ == TIXML_ENCODING_UNKNOWN && rules::IsZeroWidthMark(p_)) return false;
    if (!SkipWhiteSpace() || *p_ == 0) return false;
    for (;;) {
      // Text at the top level ends the library's parse there, without error.
      if (*p_ != '<') return false;
      if (!ReadTopLevelNode()) return false;
      // The library's skip answers null when it starts on the terminator.
      const char* before = p_;
      if (!SkipWhiteSpace()) return false;
      if (*p_ == 0) {
        *end = *before == 0 ? nullptr : p_;
        return true;
      }
    }
  }

 private:
  bool Utf8() const { return encoding_ == TIXML_ENCODING_UTF8; }
  bool Is(char c, uint16_t bit) const { return classes_.Has(c, bit); }

  // The library's SkipWhiteSpace from p_; false where it would skip a
  // zero-width mark.
  bool SkipWhiteSpace() {
    if (Utf8()) {
      for (;; ++p_) {
        if (*p_ == '\xEF' && rules::IsZeroWidthMark(p_)) return false;
        if (!Is(*p_, kWhite)) return true;
      }
    }
    while (Is(*p_, kWhite)) ++p_;
    return true;
  }

  // TiXmlParsingData::Stamp: moves the cursor from the last stamp to now,
  // the location of what begins there. Offsets, not pointers: the library's walk
  // may step up to three bytes past now.
  TiXmlCursor Stamp(const char* now) {
    if (tabSize_ >= 1) Advance(static_cast<size_t>(now - text_));
    return cursor_;
  }
  void Stamp(const char* now, TiXmlBase& node) { SetLocation(node, Stamp(now)); }

  void Advance(size_t now) {
    const auto* u = reinterpret_cast<const unsigned char*>(text_);
    const bool utf8 = Utf8();
    const uint16_t plain = utf8 ? kStampPlainUtf8 : kStampPlainSingle;
    size_t i = stamp_;
    int row = cursor_.row;
    int col = cursor_.col;
    while (i < now) {
      // Eight bytes at a time while none of them is a line end, a tab (any
      // byte below 14 stops the run) or, in UTF-8, from 0x80 up.
      constexpr uint64_t kOnes = 0x0101010101010101u;
      constexpr uint64_t kHighBits = 0x8080808080808080u;
      while (now - i >= 8) {
        uint64_t word;
        std::memcpy(&word, u + i, sizeof word);
        uint64_t special = (word - kOnes * 14) & ~word & kHighBits;
        if (utf8) special |= word & kHighBits;
        if (special != 0) break;
        i += 8;
        col += 8;
      }
      if (i >= now) break;
      const unsigned char byte = u[i];
      if (Is(static_cast<char>(byte), plain)) {
        ++i;
        ++col;
        continue;
      }
      switch (byte) {
        case '\r':
          ++row;
          col = 0;
          ++i;
          if (u[i] == '\n') ++i;
          break;
        case '\n':
          ++row;
          col = 0;
          ++i;
          if (u[i] == '\r') ++i;
          break;
        case '\t':
          ++i;
          col = (col / tabSize_ + 1) * tabSize_;
          break;
        case 0xEF:
          // Only in UTF-8 (otherwise a plain byte).
          if (u[i + 1] != 0 && u[i + 2] != 0) {
            if (!rules::IsZeroWidthMark(text_ + i)) ++col;
            i += 3;
          } else {
            ++i;
          }
          break;
        default:
          // A byte from 0x80 up in UTF-8: the table's step, one column.
          i += static_cast<size_t>(TiXmlBase::utf8ByteTable[byte]);
          ++col;
          break;
      }
    }
    cursor_.row = row;
    cursor_.col = col;
    stamp_ = i;
  }

  // A name at p_ into out (ReadName); false when none starts there or the
  // text ends after it.
  bool ReadName(std::string& out) {
    if (!Is(*p_, kNameStart)) return false;
    const char* start = p_;
    while (Is(*p_, kNameChar)) ++p_;
    if (p_ == start) return false;
    out.clear();
    AppendRun(out, start, static_cast<size_t>(p_ - start));
    return *p_ != 0;
  }

  // One whole UTF-8 sequence at p_ (its lead byte says how long); false
  // when the terminator cuts it short.
  bool TakeSequence(std::string& out) {
    const auto length =
        static_cast<size_t>(TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p_)]);
    for (size_t i = 1; i < length; ++i) {
      if (p_[i] == 0) return false;
    }
    out.append(p_, length);
    p_ += length;
    return true;
  }

  // A reference at p_ ("&" seen), as GetEntity decodes it.
  bool ReadReference(std::string& out) {
    if (p_[1] == '#') {
      if (p_[2] == 0) return false;
      const rules::CharacterReference reference = rules::ReadCharacterReference(p_);
      if (!reference.Plain() || reference.code == 0) return false;
      if (Utf8()) {
        if (reference.code >= 0x110000) return false;
        rules::AppendUtf8(reference.code, out);
      } else {
        if (reference.code > 0xFF) return false;
        out.push_back(static_cast<char>(reference.code));
      }
      p_ = reference.stop + 1;
      return true;
    }
    if (const rules::NamedEntity* entity = rules::MatchNamedEntity(p_)) {
      out.push_back(entity->character);
      p_ += entity->length;
      return true;
    }
    // The library drops an "&" it does not know from the value.
    return false;
  }

  // A quoted value after its opening quote, through the closing one (the
  // library's ReadText keeping all white space); false when the text ends
  // inside it or right after it.
  bool ReadQuoted(char quote, std::string& out) {
    out.clear();
    const uint16_t stop = Utf8() ? kValueStopUtf8 : kValueStopSingle;
    for (;;) {
      const char* run = p_;
      while (!Is(*p_, stop)) ++p_;
      if (p_ != run) AppendRun(out, run, static_cast<size_t>(p_ - run));
      const char c = *p_;
      if (c == quote) {
        ++p_;
        return *p_ != 0;
      }
      if (c == 0) return false;
      if (c == '&') {
        if (!ReadReference(out)) return false;
      } else if (c == '"' || c == '\'') {
        out.push_back(c);
        ++p_;
      } else if (!TakeSequence(out)) {
        return false;
      }
    }
  }

  // "name", white space, "=", white space, a quoted value: the library's
  // TiXmlAttribute::Parse at p_ (on its name) for a declaration's field.
  bool ReadAttribute(std::string& name, std::string& value) {
    Stamp(p_);
    if (!ReadName(name)) return false;
    if (!SkipWhiteSpace() || *p_ != '=') return false;
    ++p_;
    if (!SkipWhiteSpace()) return false;
    const char quote = *p_;
    // An unquoted value is declined.
    if (quote != '"' && quote != '\'') return false;
    ++p_;
    return ReadQuoted(quote, value);
  }

  bool ReadTopLevelNode() {
    if (rules::MatchesTag(p_, "<?xml", true, encoding_)) return ReadDeclaration();
    if (std::strncmp(p_, "<!--", 4) == 0) return ReadComment(document_);
    if (p_[1] == '!') return false;
    if (!Is(p_[1], kNameStart)) return false;
    return ReadElementTree(document_);
  }

  // TiXmlDeclaration::Parse at p_ ("<?xml" in any case seen).
  bool ReadDeclaration() {
    if (std::strncmp(p_, "<?xml", 5) != 0) return false;
    const TiXmlCursor location = Stamp(p_);
    p_ += 5;
    std::string version, encoding, standalone, name;
    for (;;) {
      if (*p_ == 0) return false;
      if (*p_ == '>') {
        // Closed by some other ">" than its own "?>" (the library reads over
        // what stands between the fields, a start tag included).
        if (p_[-1] != '?') return false;
        ++p_;
        break;
      }
      if (!SkipWhiteSpace() || *p_ == 0) return false;
      std::string* target = nullptr;
      const char* tag = nullptr;
      if (rules::MatchesTag(p_, "version", true, encoding_)) {
        target = &version;
        tag = "version";
      } else if (rules::MatchesTag(p_, "encoding", true, encoding_)) {
        target = &encoding;
        tag = "encoding";
      } else if (rules::MatchesTag(p_, "standalone", true, encoding_)) {
        target = &standalone;
        tag = "standalone";
      }
      if (target != nullptr) {
        if (std::strncmp(p_, tag, std::strlen(tag)) != 0) return false;
        if (!ReadAttribute(name, *target)) return false;
      } else {
        // The library reads over whatever else stands there.
        while (*p_ != 0 && *p_ != '>' && !Is(*p_, kWhite)) ++p_;
      }
    }
    auto* declaration = new TiXmlDeclaration(version, encoding, standalone);
    Link(document_, declaration);
    SetLocation(*declaration, location);
    // The first declaration decides an encoding not given.
    if (encoding_ == TIXML_ENCODING_UNKNOWN) encoding_ = rules::EncodingNamed(declaration->Encoding());
    return true;
  }

  // TiXmlComment::Parse at p_ ("<!--" seen): everything up to the first
  // "-->", taken as it is.
  bool ReadComment(TiXmlNode& parent) {
    const char* body = p_ + 4;
    const char* close = std::strstr(body, "-->");
    if (close == nullptr) return false;
    auto* comment = new TiXmlComment();
    Link(parent, comment);
    Stamp(p_, *comment);
    AppendRun(ValueOf(*comment), body, static_cast<size_t>(close - body));
    p_ = close + 3;
    return true;
  }

  // A text node at p_ (TiXmlText::Parse from start: the first byte that is
  // no white space when condensing, otherwise where the white space before
  // it began); p_ ends on the "<" after it.
  bool ReadTextNode(TiXmlElement& parent, const char* start) {
    auto* text = new TiXmlText("");
    Link(parent, text);
    Stamp(start, *text);
    p_ = start;
    std::string& value = ValueOf(*text);
    const uint16_t stop = Utf8() ? kTextStopUtf8 : kTextStopSingle;
    bool blank = false;  // white space seen and not yet written (condensing)
    for (;;) {
      const char* run = p_;
      while (!Is(*p_, stop)) ++p_;
      if (p_ != run) {
        if (blank) value.push_back(' ');
        blank = false;
        AppendRun(value, run, static_cast<size_t>(p_ - run));
      }
      const char c = *p_;
      if (c == '<') break;
      if (c == 0) return false;
      if (condensing_ && Is(c, kWhite)) {
        blank = true;
        ++p_;
        continue;
      }
      if (blank) value.push_back(' ');
      blank = false;
      if (c == '&') {
        if (!ReadReference(value)) return false;
      } else if (!TakeSequence(value)) {
        return false;
      }
    }
    // The library reads past the "<" and wants more text after it.
    if (p_[1] == 0) return false;
    // A text of white space alone is dropped (TiXmlText::Blank).
    bool allWhite = true;
    for (const char c : value) {
      if (!Is(c, kWhite)) {
        allWhite = false;
        break;
      }
    }
    if (allWhite) {
      DetachNode(*text);
      delete text;
    }
    return true;
  }

  // A start tag at p_ ("<" and a name start seen): a new last child of
  // parent with its attributes (TiXmlElement::Parse up to its content).
  // open tells whether content and an end tag follow ("/>" closes it).
  bool ReadStartTag(TiXmlNode& parent, TiXmlElement*& element, bool& open) {
    element = new TiXmlElement("");
    Link(parent, element);
    Stamp(p_, *element);
    ++p_;
    if (!SkipWhiteSpace()) return false;
    if (!ReadName(ValueOf(*element))) return false;
    int attributes = 0;
    for (;;) {
      if (!SkipWhiteSpace() || *p_ == 0) return false;
      if (*p_ == '/') {
        if (p_[1] != '>') return false;
        p_ += 2;
        open = false;
        return true;
      }
      if (*p_ == '>') {
        ++p_;
        open = true;
        return true;
      }
      if (++attributes > maxAttributes_) return false;
      auto attribute = std::make_unique<TiXmlAttribute>();
      attribute->SetDocument(&document_);
      std::string& name = NameOf(*attribute);
      Stamp(p_, *attribute);
      if (!ReadName(name)) return false;
      // The library refuses a name the element already has.
      for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        if (a->NameTStr() == name) return false;
      }
      if (!SkipWhiteSpace() || *p_ != '=') return false;
      ++p_;
      if (!SkipWhiteSpace()) return false;
      const char quote = *p_;
      if (quote != '"' && quote != '\'') return false;
      ++p_;
      TiXmlAttribute& linked = *attribute;
      AttachAttribute(*element, std::move(attribute));
      if (!ReadQuoted(quote, ValueOf(linked))) return false;
    }
  }

  // The end tag of element at p_ ("</" seen): its name, white space, ">".
  bool ReadEndTag(const TiXmlElement& element) {
    const std::string& name = element.ValueStr();
    if (std::strncmp(p_ + 2, name.c_str(), name.size()) != 0) return false;
    p_ += 2 + name.size();
    if (!SkipWhiteSpace() || *p_ != '>') return false;
    ++p_;
    return true;
  }

  enum class Step { Declined, ChildElement, EndTag };

  // The content of the innermost open element from p_ (TiXmlElement::
  // ReadValue): text and comments, until a child element's start tag or the
  // element's end tag, which it reads.
  Step ReadContent() {
    TiXmlElement& element = *open_.back();
    for (;;) {
      const char* withWhiteSpace = p_;
      if (!SkipWhiteSpace() || *p_ == 0) return Step::Declined;
      if (*p_ != '<') {
        if (!ReadTextNode(element, condensing_ ? p_ : withWhiteSpace)) return Step::Declined;
        continue;
      }
      if (p_[1] == '/') return ReadEndTag(element) ? Step::EndTag : Step::Declined;
      // Markup in the content of an element at the deepest level is refused.
      if (open_.size() >= maxParseDepth_) return Step::Declined;
      if (rules::MatchesTag(p_, "<?xml", true, encoding_)) return Step::Declined;
      if (std::strncmp(p_, "<!--", 4) == 0) {
        if (!ReadComment(element)) return Step::Declined;
        continue;
      }
      if (p_[1] == '!' || !Is(p_[1], kNameStart)) return Step::Declined;
      return Step::ChildElement;
    }
  }

  // An element and everything in it, from its start tag at p_, without
  // recursion: open_ holds the elements whose content is being read.
  bool ReadElementTree(TiXmlNode& parent) {
    open_.clear();
    TiXmlNode* container = &parent;
    for (;;) {
      TiXmlElement* element = nullptr;
      bool open = false;
      if (!ReadStartTag(*container, element, open)) return false;
      if (open) {
        open_.push_back(element);
      } else if (open_.empty()) {
        return true;
      }
      for (;;) {
        const Step step = ReadContent();
        if (step == Step::Declined) return false;
        if (step == Step::ChildElement) {
          container = open_.back();
          break;
        }
        open_.pop_back();
        if (open_.empty()) return true;
      }
    }
  }

  TiXmlDocument& document_;
  const char* const text_;
  const char* p_ = nullptr;
  TiXmlEncoding encoding_;
  const size_t maxParseDepth_;
  const int maxAttributes_;
  const bool condensing_;
  const ByteClasses classes_;
  const int tabSize_;
  // The library's cursor: its position and the offset it was stamped at.
  TiXmlCursor cursor_;
  size_t stamp_ = 0;
  std::vector<TiXmlElement*> open_;
};

}  // namespace

DirectParse ParseDirectly(TiXmlDocument& document, const char* text, TiXmlEncoding encoding,
                          int maxParseDepth, int maxAttributes) {
  DirectParse result;
  if (text == nullptr || *text == 0 || !document.NoChildren() || maxParseDepth < 1 ||
      maxAttributes < 0) {
    return result;
  }
  try {
    Builder builder(document, text, encoding, maxParseDepth, maxAttributes);
    const char* end = nullptr;
    if (!builder.Build(&end)) {
      document.Clear();
      return result;
    }
    result.end = end;
  } catch (...) {
    document.Clear();
    throw;
  }
  // What the library's Parse leaves on the document itself.
  document.ClearError();
  TiXmlCursor location;
  location.row = 0;
  location.col = 0;
  SetLocation(document, location);
  result.accepted = true;
  return result;
}

}  // namespace ambrel::xml
