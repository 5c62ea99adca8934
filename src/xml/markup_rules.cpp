// The walk of xml/markup_rules.h: the library's document loop and its
// element content loop as one loop over an explicit stack of open elements,
// with the library's step for each kind of node. While building, rows and
// columns are counted by a copy of the library's cursor, stamped at the same
// positions in the same order, so that even its quirks (a UTF-8 lead byte
// that swallows what follows, CR LF as one line end) give the same locations.
#include "xml/markup_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/node_links.h"
#include "xml/parser_rules.h"

namespace ambrel::xml {
namespace {

using rules::MarkupKind;

// --- Byte classes of one walk --------------------------------------------

enum : uint8_t {
  Blank = 1 << 0,      // the library's white space: the locale's isspace, LF, CR
  NameStart = 1 << 1,  // may begin a name
  NameChar = 1 << 2,   // may continue a name
  // Bytes that end a run of plain characters in an element's text: the
  // terminator, "<", "&" and white space when condensing; and in a quoted
  // attribute value: the terminator, "&" and both quotes. In UTF-8 also
  // the lead bytes of longer sequences (Longer).
  TextStop = 1 << 3,
  ValueStop = 1 << 4,
  Longer = 1 << 5,
};

// The classes of every byte, by the locale and the condensing switch.
struct ByteClasses {
  explicit ByteClasses(bool condensing) {
    for (int i = 0; i < 256; ++i) {
      const auto byte = static_cast<unsigned char>(i);
      const char c = static_cast<char>(byte);
      const bool white = std::isspace(byte) != 0 || c == '\n' || c == '\r';
      // The library takes every byte from 127 up for a letter.
      const bool alpha = byte < 127 ? std::isalpha(byte) != 0 : true;
      const bool alphaNum = byte < 127 ? std::isalnum(byte) != 0 : true;
      uint8_t bits = white ? Blank : 0;
      if (alpha || c == '_') bits |= NameStart;
      if (alphaNum || c == '_' || c == '-' || c == '.' || c == ':') bits |= NameChar;
      if (byte == 0 || c == '<' || c == '&' || (condensing && white)) bits |= TextStop;
      if (byte == 0 || c == '&' || c == '"' || c == '\'') bits |= ValueStop;
      if (TiXmlBase::utf8ByteTable[byte] != 1) bits |= Longer;
      classes[i] = bits;
    }
  }
  uint8_t classes[256];
};

// Appends n bytes at p to out. Into an empty string they go as a string of
// their own, moved in: its buffer holds exactly them, where growing the
// string would double its capacity (as the library's appends do).
[[gnu::always_inline]] inline void AppendRun(std::string& out, const char* p, size_t n) {
  if (out.empty()) {
    out = std::string(p, n);
  } else {
    out.append(p, n);
  }
}

// Appends node as the last child of parent, as LinkEndChild does (without
// its checks, which walk up to the document for every node).
void Link(TiXmlNode& parent, TiXmlNode* node) noexcept {
  RelinkNode(parent, parent.LastChild(), *node);
}

// --- The walk ----------------------------------------------------------------

class Walk {
 public:
  // Builds into document when given.
  Walk(TiXmlDocument* document, const char* text, TiXmlEncoding encoding, int maxParseDepth,
       int maxAttributes)
      : document_(document),
        text_(text),
        encoding_(encoding),
        maxParseDepth_(maxParseDepth),
        maxAttributes_(static_cast<size_t>(maxAttributes)),
        condensing_(TiXmlBase::IsWhiteSpaceCondensed()),
        classes_(condensing_),
        tabSize_(document != nullptr ? document->TabSize() : 0),
        building_(document != nullptr) {
    cursor_.row = 0;
    cursor_.col = 0;
  }

  TextReading Run() {
    TextReading reading;
    if (text_ == nullptr || *text_ == 0) return reading;
    // The library's document-level steps: a byte order mark decides the
    // encoding, white space is skipped, then node after node.
    if (encoding_ == TIXML_ENCODING_UNKNOWN && rules::StartsWithByteOrderMark(text_)) {
      encoding_ = TIXML_ENCODING_UTF8;
    }
    const char* p = SkipWhite(text_);
    // White space alone: the library finds no node, an error.
    if (p == nullptr || *p == 0) Decline();
    while (p != nullptr && *p != 0 && !refused_.found) {
      const char* node = p;
      const MarkupKind kind = Identify(p);
      closedElsewhere_ = false;
      p = TopLevelNode(kind, p);
      // The first node not closed by its own end is the one told; the
      // library reads on after one it closed elsewhere, and so does the walk.
      if ((p == nullptr || closedElsewhere_) && refused_.end.wholeText) {
        refused_.end =
            TopLevelEnd{false, kind, static_cast<size_t>(node - text_), closedElsewhere_};
        Decline();
      }
      // The library's skip answers null when it starts on the terminator.
      p = SkipWhite(p);
    }
    reading.built = building_;
    if (building_) reading.end = p;
    reading.refused = std::move(refused_);
    reading.swallowing = swallowing_;
    return reading;
  }

 private:
  // An open element: its name in the text, and the node when building.
  struct Open {
    std::string_view name;
    TiXmlElement* element;
  };

  bool Utf8() const { return encoding_ == TIXML_ENCODING_UTF8; }
  // Whether c is of any of the classes in bits.
  bool Is(char c, uint8_t bits) const {
    return (classes_.classes[static_cast<unsigned char>(c)] & bits) != 0;
  }

  // The build stops here; the walk reads on to check. Nodes built stay
  // linked until the end, so no value being filled goes away.
  void Decline() { building_ = false; }

  // One node at the top level, which the limit does not apply to; the first
  // declaration there may settle the encoding. Null when the library's parse
  // ends in it, or at it (text outside any node), a node the text ends inside
  // included; closedElsewhere_ tells of a node the library closed at another
  // ">" than its own end.
  const char* TopLevelNode(MarkupKind kind, const char* p) {
    // The library stops at text outside the root.
    if (kind == MarkupKind::None) return nullptr;
    if (kind == MarkupKind::Element) return Element(p);
    bool closed = false;
    const char* end = Markup(kind, p, document_, true, closed);
    if (!closed) return nullptr;
    // The library ends a declaration at any ">" between its fields, the ">"
    // of the root's start tag included; its own end is "?>".
    if (kind == MarkupKind::Declaration) {
      closedElsewhere_ = end[-2] != '?';
      return end;
    }
    // A CDATA section that ends the text leaves the library's pointer null.
    if (end == nullptr) return p + std::strlen(p);
    // Other markup ends at the first ">": one after a "<" inside it is the
    // end of a tag that markup left open took in (the root's, say).
    closedElsewhere_ = kind == MarkupKind::Unknown &&
                       std::memchr(p + 1, '<', static_cast<size_t>(end - p - 1)) != nullptr;
    return end;
  }

  // Markup of the given kind other than an element at p, built into parent
  // where the build takes it. closed tells whether it ends by its own end
  // (a declaration: whether it is read to its ">"). A comment runs to the
  // first "-->", its value taken as it is (TiXmlComment::Parse); a CDATA
  // section to the first "]]>", null when there is none or nothing follows
  // it; other markup to the first ">". The library takes the text's end for
  // the end of a comment or other markup, without an error.
  const char* Markup(MarkupKind kind, const char* p, TiXmlNode* parent, bool topLevel,
                     bool& closed) {
    if (kind == MarkupKind::Declaration) {
      const char* end = Declaration(p, topLevel);
      closed = end != nullptr;
      return end;
    }
    const bool comment = kind == MarkupKind::Comment;
    const bool cdata = kind == MarkupKind::Cdata;
    const char* body = p + (comment ? 4 : cdata ? 9 : 1);
    const char* close = std::strstr(body, comment ? "-->" : cdata ? "]]>" : ">");
    closed = close != nullptr;
    if (!comment || !closed) Decline();
    if (closed && (comment || cdata)) {
      const std::string_view inside(body, static_cast<size_t>(close - body));
      if ((cdata && topLevel) || inside.find(comment ? "<!--" : "<![CDATA[") != inside.npos) {
        NoteSwallowing(kind, p, close + 3, topLevel ? 0 : static_cast<int>(open_.size()));
      }
    }
    if (cdata) return closed && close[3] != 0 ? close + 3 : nullptr;
    if (!closed) return body + std::strlen(body);
    if (comment && building_) {
      auto* node = new TiXmlComment();
      Link(*parent, node);
      Stamp(p, *node);
      AppendRun(ValueOf(*node), body, static_cast<size_t>(close - body));
    }
    return close + (comment ? 3 : 1);
  }

  // A top-level element with everything inside it, from its start tag at p.
  // Returns the position after its end tag, or null when the parse ends
  // inside it (found is set when that is one of the checks).
  const char* Element(const char* p) {
    bool content = false;
    p = StartTag(p, content);
    if (p == nullptr || !content) return p;
    // Each round reads one node of the content of open_.back()
    // (TiXmlElement::ReadValue).
    for (;;) {
      const char* withWhiteSpace = p;
      p = SkipWhite(p);
      // Content that runs to the end of the text is not read to its end.
      if (p == nullptr || *p == 0) return nullptr;
      TiXmlElement* parent = open_.back().element;
      if (*p != '<') {
        // With condensing off the library keeps the leading white space.
        p = TextNode(condensing_ ? p : withWhiteSpace, parent);
        continue;
      }
      if (p[1] == '/') {
        p = EndTag(p, open_.back());
        open_.pop_back();
        if (p == nullptr || open_.empty()) return p;
        continue;
      }
      // The chain from this element up to the document holds level + 1 nodes.
      if (static_cast<int>(open_.size()) >= maxParseDepth_) {
        Refuse(p, Refusal::Nesting);
        return nullptr;
      }
      const MarkupKind kind = Identify(p);
      bool closed = false;
      // A declaration here leaves the encoding as it is.
      p = kind == MarkupKind::Element ? StartTag(p, content)
                                      : Markup(kind, p, parent, false, closed);
    }
  }

  // What the library makes of markup at p, which white space no longer
  // precedes (Identify). The order of its tests: "<!--" wins over "<!".
  MarkupKind Identify(const char* p) const {
    if (*p != '<') return MarkupKind::None;
    if (p[1] == '?' && rules::StartsWithIgnoringCase(p, "<?xml", encoding_)) {
      return MarkupKind::Declaration;
    }
    if (p[1] == '!') {
      if (std::strncmp(p, "<!--", 4) == 0) return MarkupKind::Comment;
      if (std::strncmp(p, "<![CDATA[", 9) == 0) return MarkupKind::Cdata;
      return MarkupKind::Unknown;
    }
    return Is(p[1], NameStart) ? MarkupKind::Element : MarkupKind::Unknown;
  }

  // TiXmlElement::Parse at p ("<" and a name start) up to its content: a
  // new last child of the innermost open element, or of the document, with
  // its attributes. Sets content, and pushes the element onto open_, when
  // ">" rather than "/>" ends the tag. Null when the parse ends inside the
  // tag, or when the tag holds more than maxAttributes_ attributes (refused
  // unless two of them share a name, which the library stops at first).
  const char* StartTag(const char* p, bool& content) {
    const char* const start = p;
    TiXmlElement* element = nullptr;
    if (building_) {
      element = new TiXmlElement("");
      TiXmlNode* parent = document_;
      if (!open_.empty()) parent = open_.back().element;
      Link(*parent, element);
      Stamp(p, *element);
    }
    // White space (in UTF-8 also a byte order mark) may stand before the name.
    p = SkipWhite(p + 1);
    const char* name = p;
    p = SkipName(p);
    if (p == nullptr || *p == 0) return nullptr;
    const auto nameLength = static_cast<size_t>(p - name);
    if (element != nullptr) AppendRun(ValueOf(*element), name, nameLength);
    size_t attributes = 0;
    uint32_t seen = 0;  // the mask of the names read (building)
    for (;;) {
      p = SkipWhite(p);
      if (p == nullptr || *p == 0) return nullptr;
      if (*p == '/') {
        if (p[1] != '>') return nullptr;
        content = false;
        return p + 2;
      }
      if (*p == '>') {
        content = true;
        open_.push_back(Open{std::string_view(name, nameLength), element});
        return p + 1;
      }
      TiXmlAttribute* attribute = nullptr;
      if (building_) {
        attribute = new TiXmlAttribute();
        attribute->SetDocument(document_);
        AttachAttribute(*element, attribute);
      }
      std::string_view named;
      p = Attribute(p, named, attribute != nullptr ? &ValueOf(*attribute) : nullptr, attribute);
      if (p == nullptr || *p == 0) return nullptr;
      if (building_) {
        // The library refuses a name the element already has. A mask of
        // the names' lengths and last bytes spares most comparisons.
        const uint32_t bit = uint32_t{1} << ((named.size() * 5 + named.back()) & 31);
        if ((seen & bit) != 0 && FindAttribute(*element, named) != nullptr) Decline();
        seen |= bit;
        AppendRun(NameOf(*attribute), named.data(), named.size());
      }
      // The library adds each attribute after comparing it with all earlier
      // ones; one more than the limit, unless that comparison stops it first.
      if (++attributes > maxAttributes_) {
        Decline();
        if (!RepeatsName(start)) Refuse(start, Refusal::Attributes);
        return nullptr;
      }
    }
  }

  // Whether two of the first maxAttributes_ + 1 attributes of the start tag
  // at start share a name, read again (the walk has read them all).
  bool RepeatsName(const char* start) {
    std::vector<std::string_view> names;
    const char* p = SkipName(SkipWhite(start + 1));
    while (names.size() <= maxAttributes_) {
      names.emplace_back();
      p = Attribute(SkipWhite(p), names.back(), nullptr, nullptr);
    }
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }

  // The end tag of element at p ("</" seen). The library compares only the
  // "</" and the name, so "</ab>" does not end "a" and "</a  >" does.
  const char* EndTag(const char* p, const Open& element) {
    if (std::strncmp(p + 2, element.name.data(), element.name.size()) != 0) return nullptr;
    p = SkipWhite(p + 2 + element.name.size());
    return p != nullptr && *p == '>' ? p + 1 : nullptr;
  }

  // TiXmlAttribute::Parse at p: a name, "=", and a value in single quotes,
  // double quotes or none. name gets the name as it stands in the text;
  // value, when given, the value as the library decodes it; while building,
  // the cursor is stamped at the name, into located when given. Every caller
  // skips the white space before p, so the library's own skip here is none.
  [[gnu::always_inline]] const char* Attribute(const char* p, std::string_view& name,
                                               std::string* value, TiXmlBase* located) {
    if (building_) {
      const TiXmlCursor location = Stamp(p);
      if (located != nullptr) SetLocation(*located, location);
    }
    const char* start = p;
    p = SkipName(p);
    if (p == nullptr || *p == 0) return nullptr;
    name = std::string_view(start, static_cast<size_t>(p - start));
    p = SkipWhite(p);
    if (p == nullptr || *p != '=') return nullptr;
    p = SkipWhite(p + 1);
    if (p == nullptr || *p == 0) return nullptr;
    if (*p == '\'' || *p == '"') return TextUpTo(p + 1, *p, value);
    // Unquoted: up to white space, "/" or ">"; a quote inside ends the parse.
    Decline();
    for (; *p != 0 && !Is(*p, Blank) && *p != '/' && *p != '>'; ++p) {
      if (*p == '\'' || *p == '"') return nullptr;
      if (value != nullptr) value->push_back(*p);
    }
    return p;
  }

  // TiXmlDeclaration::Parse at p ("<?xml" in any case): runs to the first
  // ">" met between its fields; quoted values of "version", "encoding" and
  // "standalone" may hold ">". At the top level it is built, and the first
  // one settles an encoding not given.
  const char* Declaration(const char* p, bool topLevel) {
    if (!topLevel || std::strncmp(p, "<?xml", 5) != 0) Decline();
    const bool settles = topLevel && encoding_ == TIXML_ENCODING_UNKNOWN;
    const TiXmlCursor location = building_ ? Stamp(p) : cursor_;
    static constexpr const char* Fields[] = {"version", "encoding", "standalone"};
    std::string values[3];  // as the library keeps them: up to a decoded zero
    p += 5;
    while (p != nullptr && *p != 0) {
      if (*p == '>') {
        // Closed by some other ">" than its own "?>" (the library reads over
        // what stands between the fields, a start tag included).
        if (p[-1] != '?') Decline();
        if (building_) {
          auto* declaration = new TiXmlDeclaration(values[0], values[1], values[2]);
          Link(*document_, declaration);
          SetLocation(*declaration, location);
        }
        if (settles) encoding_ = rules::EncodingNamed(values[1].c_str());
        return p + 1;
      }
      p = SkipWhite(p);
      if (p == nullptr || *p == 0) break;
      // Prefixes, in the library's order: "versions=..." is read as version.
      size_t field = 0;
      while (field < 3 && !rules::StartsWithIgnoringCase(p, Fields[field], encoding_)) ++field;
      if (field == 3) {
        // The library reads over whatever else stands there.
        while (*p != 0 && *p != '>' && !Is(*p, Blank)) ++p;
        continue;
      }
      if (std::strncmp(p, Fields[field], std::strlen(Fields[field])) != 0) Decline();
      std::string value;
      std::string_view name;
      p = Attribute(p, name, building_ || (settles && field == 1) ? &value : nullptr, nullptr);
      values[field] = value.c_str();
    }
    return nullptr;
  }

  // TiXmlText::Parse from start (the first byte that is no white space when
  // condensing, otherwise where the white space before it began), built into
  // parent: returns the "<" after the text; null when no "<" follows, or
  // nothing after it. A text of white space alone makes no node (Blank).
  const char* TextNode(const char* start, TiXmlElement* parent) {
    TiXmlText* text = nullptr;
    if (building_) {
      text = new TiXmlText("");
      Link(*parent, text);
      Stamp(start, *text);
    }
    const char* p = TextUpTo(start, '<', text != nullptr ? &ValueOf(*text) : nullptr);
    if (text != nullptr) {
      const std::string& value = text->ValueStr();
      if (std::all_of(value.begin(), value.end(), [this](char c) { return Is(c, Blank); })) {
        DetachNode(*text);
        delete text;
      }
    }
    return p != nullptr ? p - 1 : nullptr;
  }

  // The library's ReadText from p up to and past endMark: "<" for an
  // element's text, where with condensing on leading white space is skipped
  // and inner runs count as one blank, or the quote of a value, where every
  // character is taken as it is. Null when the text ends before endMark or
  // right after it, or at a reference the library rejects. value, when
  // given, receives the text as the library decodes it, runs of plain
  // characters at once.
  [[gnu::always_inline]] const char* TextUpTo(const char* p, char endMark, std::string* value) {
    const bool condense = endMark == '<' && condensing_;
    if (condense) p = SkipWhite(p);
    if (p == nullptr) return nullptr;
    const auto stop =
        static_cast<uint8_t>((endMark == '<' ? TextStop : ValueStop) | (Utf8() ? Longer : 0));
    bool blank = false;  // white space seen and not yet written (condensing)
    for (;;) {
      const char* run = p;
      while (!Is(*p, stop)) ++p;
      if (p != run) {
        if (value != nullptr) {
          if (blank) value->push_back(' ');
          AppendRun(*value, run, static_cast<size_t>(p - run));
        }
        blank = false;
      }
      const char c = *p;
      if (c == endMark) break;
      if (c == 0) return nullptr;
      // White space is tested before the character step, so a white-space
      // byte that would lead a longer character is still one byte.
      if (condense && Is(c, Blank)) {
        blank = true;
        ++p;
        continue;
      }
      if (blank && value != nullptr) value->push_back(' ');
      blank = false;
      bool odd = false;
      p = rules::ReadCharacter(p, encoding_, value, odd);
      if (odd) Decline();
      if (p == nullptr) return nullptr;
    }
    ++p;
    return *p != 0 ? p : nullptr;
  }

  // The library's SkipWhiteSpace: null when called at the terminator (or
  // with null); a position on the terminator when white space runs into it.
  // In UTF-8 it skips the zero-width marks too, which the build declines.
  const char* SkipWhite(const char* p) {
    if (p == nullptr || *p == 0) return nullptr;
    for (;; ++p) {
      if (Is(*p, Blank)) continue;
      if (*p != '\xEF' || !Utf8() || !rules::IsZeroWidthMark(p)) return p;
      Decline();
      p += 2;
    }
  }

  // The library's ReadName: a name start, then name characters. Null when
  // p does not begin a name.
  const char* SkipName(const char* p) const {
    if (p == nullptr || !Is(*p, NameStart)) return nullptr;
    while (Is(*p, NameChar)) ++p;
    return p;
  }

  void NoteSwallowing(MarkupKind kind, const char* p, const char* end, int parentLevel) {
    const SwallowingMarkup found{true, kind, static_cast<size_t>(p - text_),
                                 static_cast<size_t>(end - text_), parentLevel};
    SwallowingFound& noted = swallowing_;
    if (!noted.first.found) noted.first = found;
    if (!noted.shallowest.found || parentLevel < noted.shallowest.parentLevel) {
      noted.shallowest = found;
    }
  }

  void Refuse(const char* p, Refusal reason) {
    Decline();
    refused_.found = true;
    refused_.reason = reason;
    refused_.offset = static_cast<size_t>(p - text_);
    for (auto element = open_.rbegin(); element != open_.rend(); ++element) {
      refused_.closingTags.append("</").append(element->name).append(">");
    }
  }

  // TiXmlParsingData::Stamp: moves the cursor from the last stamp to now,
  // the location of what begins there. Offsets, not pointers: the library's
  // walk may step up to three bytes past now.
  TiXmlCursor Stamp(const char* now) {
    if (tabSize_ >= 1) Advance(static_cast<size_t>(now - text_));
    return cursor_;
  }
  void Stamp(const char* now, TiXmlBase& node) { SetLocation(node, Stamp(now)); }

  void Advance(size_t now) {
    const auto* u = reinterpret_cast<const unsigned char*>(text_);
    const bool utf8 = Utf8();
    size_t i = stamp_;
    int row = cursor_.row;
    int col = cursor_.col;
    while (i < now) {
      // Eight bytes at a time while none of them is a line end, a tab (any
      // byte below 14 stops the run) or, in UTF-8, from 0x80 up.
      constexpr uint64_t Ones = 0x0101010101010101u;
      constexpr uint64_t HighBits = 0x8080808080808080u;
      while (now - i >= 8) {
        uint64_t word;
        std::memcpy(&word, u + i, sizeof word);
        uint64_t special = (word - Ones * 14) & ~word & HighBits;
        if (utf8) special |= word & HighBits;
        if (special != 0) break;
        i += 8;
        col += 8;
      }
      if (i >= now) break;
      const unsigned char byte = u[i];
      // Plain bytes: one column each.
      if (byte >= 14 && (byte < 0x80 || !utf8)) {
        ++i;
        ++col;
        continue;
      }
      switch (byte) {
        case '\r':
        case '\n':
          // A line end, CR LF and LF CR taken as one.
          ++row;
          col = 0;
          ++i;
          if (u[i] == (byte == '\r' ? '\n' : '\r')) ++i;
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
          // Another byte below 14, or one from 0x80 up in UTF-8: the
          // table's step, one column.
          i += static_cast<size_t>(TiXmlBase::utf8ByteTable[byte]);
          ++col;
          break;
      }
    }
    cursor_.row = row;
    cursor_.col = col;
    stamp_ = i;
  }

  TiXmlDocument* const document_;
  const char* const text_;
  TiXmlEncoding encoding_;
  const int maxParseDepth_;
  const size_t maxAttributes_;
  const bool condensing_;
  const ByteClasses classes_;
  const int tabSize_;
  // Whether the walk still builds: from the start with a document, until it
  // declines.
  bool building_;
  // The library's cursor: its position and the offset it was stamped at.
  TiXmlCursor cursor_;
  size_t stamp_ = 0;
  // The open elements, outermost first; never more than maxParseDepth_.
  std::vector<Open> open_;
  // Whether the last top-level node was closed at another ">" than its own.
  bool closedElsewhere_ = false;
  RefusedMarkup refused_;
  SwallowingFound swallowing_;
};

}  // namespace

TextReading WalkText(TiXmlDocument* document, const char* text, TiXmlEncoding encoding,
                     int maxParseDepth, int maxAttributes) {
  const bool build =
      document != nullptr && document->NoChildren() && maxParseDepth >= 1 && maxAttributes >= 0;
  TextReading reading;
  try {
    reading = Walk(build ? document : nullptr, text, encoding, maxParseDepth, maxAttributes).Run();
  } catch (...) {
    if (build) document->Clear();
    throw;
  }
  if (!reading.built) {
    if (build) document->Clear();
    return reading;
  }
  // What the library's Parse leaves on the document itself.
  document->ClearError();
  TiXmlCursor location;
  location.row = 0;
  location.col = 0;
  SetLocation(*document, location);
  return reading;
}

}  // namespace ambrel::xml
