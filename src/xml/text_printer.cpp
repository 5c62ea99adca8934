// The one-pass printer. Every node's line is written once, to the compact
// form when it is printed (or to the indented form when only that one is),
// and the indented form copies the same bytes with the indent in front and
// the line break after: escaping, the costly part, is done once for both.
//
// Lines follow the library printer's rules:
//   declaration            <?xml version="..." encoding="..." standalone="..." ?>
//   element, no children   <name attributes />
//   element, one text      <name attributes>escaped text</name>      (not CDATA)
//   any other element      <name attributes>, the children one level deeper, </name>
//   text                   the escaped text; CDATA: <![CDATA[value]]>
//   comment                <!--value-->
//   other markup           <value>
// An attribute is a blank, the escaped name, "=", and the escaped value in
// double quotes, or in single quotes when the value holds a double quote.
// The library writes element names, comments, CDATA and other markup through
// their zero-terminated values, and text and attributes through their whole
// strings; so does this printer.
//
// Escaping, byte by byte as the library writes it: "&" "<" ">" and both
// quotes become their entities, every byte below 0x20 becomes "&#x%02X;",
// and every other byte, 0x80 to 0xFF included, is copied. "&" is always
// written "&amp;", even where it begins "&#x": a value holding the
// characters "&#x41;" must read back as those characters, not as "A".
#include "xml/text_printer.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "xml/node_links.h"
#include "xml/tree_walk.h"

namespace ambrel::xml {
namespace {

constexpr char LineBreak = '\n';
constexpr size_t IndentWidth = 4;  // blanks per level

// For each byte: the length of its escaped form (1 for a byte copied as it
// is, 4 to 6 for an entity) and that form, padded with NULs to eight bytes so
// that a writer copies a fixed eight bytes and advances by the real length.
struct EscapeTable {
  uint8_t length[256];
  char text[256][8];
};

constexpr EscapeTable BuildEscapeTable() {
  EscapeTable table{};
  constexpr char HexDigits[] = "0123456789ABCDEF";
  for (int byte = 0; byte < 256; ++byte) {
    const char* entity = nullptr;
    if (byte == '&') entity = "&amp;";
    if (byte == '<') entity = "&lt;";
    if (byte == '>') entity = "&gt;";
    if (byte == '"') entity = "&quot;";
    if (byte == '\'') entity = "&apos;";
    char* text = table.text[byte];
    int length = 0;
    if (entity != nullptr) {
      while (entity[length] != '\0') {
        text[length] = entity[length];
        ++length;
      }
    } else if (byte < 0x20) {
      const char reference[] = {'&', '#', 'x', HexDigits[byte >> 4], HexDigits[byte & 0xF], ';'};
      for (char c : reference) text[length++] = c;
    } else {
      text[length++] = static_cast<char>(byte);
    }
    table.length[byte] = static_cast<uint8_t>(length);
  }
  return table;
}

inline constexpr EscapeTable Escapes = BuildEscapeTable();

// The length of the escaped form of the size bytes at text.
inline size_t EscapedSize(const char* text, size_t size) {
  size_t escaped = 0;
  for (size_t i = 0; i < size; ++i) escaped += Escapes.length[static_cast<uint8_t>(text[i])];
  return escaped;
}

// Room a writer must have beyond EscapedSize: an entity written last copies
// eight bytes of which it keeps as few as four.
inline constexpr size_t EscapeSlack = 8;

// Writes the escaped form of the size bytes at text to out and returns the
// end of what it wrote. out must have room for EscapedSize(text, size) plus
// EscapeSlack bytes; the slack beyond the returned end holds no meaning.
inline char* WriteEscaped(char* out, const char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = static_cast<uint8_t>(text[i]);
    const uint8_t length = Escapes.length[byte];
    if (length == 1) {
      *out++ = static_cast<char>(byte);
    } else {
      std::memcpy(out, Escapes.text[byte], 8);
      out += length;
    }
  }
  return out;
}

// --- The output area: bytes written through a raw cursor at the end of a
// std::string, which grows in large steps when an estimate of the final size
// falls short. Writing through a pointer into room made once per piece costs
// far less than the many small appends a string-building printer makes; the
// string is cut to what was written when printing ends.

// The size of a huge page on x86, in both of its modes.
constexpr uintptr_t HugePageSize = uintptr_t{2} << 20;

// Buffers smaller than this keep ordinary pages: they hold at most one whole
// huge page, and the gain would be small.
constexpr size_t HugePageWorthwhile = 2 * HugePageSize;

// Asks the system to back the whole huge pages inside [data, data + size)
// with huge pages. A print writes every byte of its buffers once, and with
// ordinary pages a good share of its time goes to taking one page fault per
// small page of fresh memory; with huge pages that is one fault per huge
// page. The advice
// only changes how memory already ours is mapped, never its content or its
// size, and where the system offers no huge pages it is ignored.
void AdviseHugePages(char* data, size_t size) {
  if (size < HugePageWorthwhile) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (start + HugePageSize - 1) & ~(HugePageSize - 1);
  const uintptr_t end = (start + size) & ~(HugePageSize - 1);
  if (end > begin) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
}

class TextBuffer {
 public:
  // Writes after what text already holds, starting with room for expected
  // bytes. text must outlive the buffer and must not be touched until
  // Finish() has been called.
  TextBuffer(std::string& text, size_t expected) : text_(text), start_(text.size()) {
    Enlarge(start_ + (expected < MinimumRoom ? MinimumRoom : expected));
    Rebase(start_);
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Returns the cursor with at least size bytes of room after it. The pointer
  // stays valid until the next call of Room.
  char* Room(size_t size) {
    if (static_cast<size_t>(limit_ - cursor_) < size) Grow(size);
    return cursor_;
  }

  // Moves the cursor to end, which lies within the room of the last Room call.
  void Commit(char* end) { cursor_ = end; }

  // Writes size bytes at the cursor.
  void Put(const char* bytes, size_t size) {
    char* out = Room(size);
    std::memcpy(out, bytes, size);
    cursor_ = out + size;
  }

  // The number of bytes in the string so far, earlier content included.
  size_t Size() const { return static_cast<size_t>(cursor_ - text_.data()); }

  // The byte at offset of the string; valid for offsets below Size().
  const char* At(size_t offset) const { return text_.data() + offset; }

  // Cuts the string to what was written. Called once, when printing ends.
  void Finish() { text_.resize(Size()); }

 private:
  static constexpr size_t MinimumRoom = 256;

  // Makes room for at least size bytes after the cursor; kept out of the
  // writers' paths.
  [[gnu::noinline]] void Grow(size_t size) {
    const size_t used = Size();
    const size_t needed = used + size;
    // Half again as much room as this print had: few regrowths for a wrong
    // estimate, and a bounded overshoot when the estimate was only a little
    // short. Counted from where this print began, not from the string's
    // start: a row printed after megabytes of earlier rows would otherwise
    // zero-fill half of them at each growth, and a publication of many new
    // rows would cost the square of their size. (The string's capacity still
    // grows geometrically: its reserve at least doubles it.)
    const size_t room = text_.size() - start_;
    size_t grown = start_ + room + room / 2;
    if (grown < needed) grown = needed;
    Enlarge(grown);
    Rebase(used);
  }

  // Resizes the string to size bytes, its new part zero until written.
  void Enlarge(size_t size) {
    // Reserved first, so the advice comes before the zero filling of resize
    // touches the new memory; given once per block, not at every row
    // printed into the same one.
    const size_t capacity = text_.capacity();
    text_.reserve(size);
    if (text_.capacity() != capacity) AdviseHugePages(&text_[0], text_.capacity());
    text_.resize(size);
  }

  // Points the cursor at offset used of the string, after a reallocation.
  void Rebase(size_t used) {
    cursor_ = &text_[0] + used;
    limit_ = &text_[0] + text_.size();
  }

  std::string& text_;
  const size_t start_;  // what the string held before this print
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
};

// Copies size bytes. Most names and values are a few bytes long: up to 16
// are copied as two fixed-size pieces that may overlap, which the compiler
// turns into plain moves, where a call of memcpy costs more than the copy.
[[gnu::always_inline]] inline char* CopyBytes(char* out, const char* from, size_t size) {
  if (size > 16) {
    std::memcpy(out, from, size);
  } else if (size >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + size - 4, from + size - 4, 4);
  } else {
    for (size_t i = 0; i < size; ++i) out[i] = from[i];
  }
  return out + size;
}

// Writes the size bytes at text, escaped when escapedSize says they need it.
char* WriteText(char* out, const char* text, size_t size, size_t escapedSize) {
  if (escapedSize != size) return WriteEscaped(out, text, size);
  return CopyBytes(out, text, size);
}

// Appends " name=\"value\"" (or with single quotes), both parts escaped.
void PutAttribute(TextBuffer& out, const TiXmlAttribute& attribute) {
  const std::string& name = attribute.NameTStr();
  const std::string& value = attribute.ValueStr();
  const size_t escapedName = EscapedSize(name.data(), name.size());
  const size_t escapedValue = EscapedSize(value.data(), value.size());
  // Only a value that needs escaping can hold a double quote.
  const char quote =
      escapedValue != value.size() && value.find('"') != std::string::npos ? '\'' : '"';
  char* cursor = out.Room(escapedName + escapedValue + 4 + EscapeSlack);
  *cursor++ = ' ';
  cursor = WriteText(cursor, name.data(), name.size(), escapedName);
  *cursor++ = '=';
  *cursor++ = quote;
  cursor = WriteText(cursor, value.data(), value.size(), escapedValue);
  *cursor++ = quote;
  out.Commit(cursor);
}

// An element prints its text on its own line when that text is its only
// child and not a CDATA section.
const TiXmlText* InlineText(const TiXmlElement& element) {
  const TiXmlNode* first = element.FirstChild();
  if (first == nullptr || first != element.LastChild() || first->Type() != TiXmlNode::TINYXML_TEXT)
    return nullptr;
  const TiXmlText* text = static_cast<const TiXmlText*>(first);
  return text->CDATA() ? nullptr : text;
}

// Writes lines to the one or two forms asked for. The primary buffer is the
// compact form when it is printed; the indented form then mirrors each line.
class LineWriter {
 public:
  // depth is the level of the node printed: every line is indented by it
  // beyond the levels the walk counts below that node.
  LineWriter(std::string* compact, std::string* indented, TextFormSizes expected, int depth = 0)
      : baseDepth_(depth),
        primaryIsIndented_(compact == nullptr),
        primary_(compact != nullptr ? *compact : *indented,
                 compact != nullptr ? expected.compact : expected.indented) {
    if (compact != nullptr && indented != nullptr) mirror_.emplace(*indented, expected.indented);
  }

  void BeginLine(int depth) {
    depth += baseDepth_;
    if (primaryIsIndented_) {
      primary_.Commit(Indent(primary_.Room(IndentWidth * static_cast<size_t>(depth)), depth));
    } else {
      lineStart_ = primary_.Size();
    }
  }

  void EndLine(int depth) {
    depth += baseDepth_;
    if (primaryIsIndented_) {
      primary_.Put(&LineBreak, 1);
    } else if (!mirror_) {
      lineOverhead_ += IndentWidth * static_cast<size_t>(depth) + 1;
    } else {
      const size_t length = primary_.Size() - lineStart_;
      char* out = mirror_->Room(IndentWidth * static_cast<size_t>(depth) + length + 1);
      out = Indent(out, depth);
      std::memcpy(out, primary_.At(lineStart_), length);
      out += length;
      *out++ = LineBreak;
      mirror_->Commit(out);
    }
  }

  // The pieces of a line (see NodeLines).
  void Put(const char* bytes, size_t size) { primary_.Put(bytes, size); }

  // The escaped form of the whole string.
  void Escaped(const std::string& text) {
    const size_t escaped = EscapedSize(text.data(), text.size());
    if (escaped == text.size()) {
      primary_.Put(text.data(), text.size());
    } else {
      char* cursor = primary_.Room(escaped + EscapeSlack);
      primary_.Commit(WriteEscaped(cursor, text.data(), text.size()));
    }
  }

  // prefix, the value up to its first zero byte, and suffix.
  void Markup(const char* prefix, const std::string& value, const char* suffix) {
    primary_.Put(prefix, std::strlen(prefix));
    primary_.Put(value.c_str(), std::strlen(value.c_str()));
    primary_.Put(suffix, std::strlen(suffix));
  }

  void StartTag(const TiXmlElement& element) {
    const size_t nameLength = std::strlen(element.Value());
    char* cursor = primary_.Room(nameLength + 1);
    *cursor++ = '<';
    primary_.Commit(CopyBytes(cursor, element.Value(), nameLength));
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = NextAttribute(*attribute)) {
      PutAttribute(primary_, *attribute);
    }
  }

  void EndTag(const TiXmlElement& element) {
    const size_t nameLength = std::strlen(element.Value());
    char* cursor = primary_.Room(nameLength + 3);
    *cursor++ = '<';
    *cursor++ = '/';
    cursor = CopyBytes(cursor, element.Value(), nameLength);
    *cursor++ = '>';
    primary_.Commit(cursor);
  }

  void Finish() {
    primary_.Finish();
    if (mirror_) mirror_->Finish();
  }

  // Compact form alone: the bytes the indented form would add to the lines
  // written so far (indents and line breaks).
  size_t lineOverhead() const { return lineOverhead_; }

 private:
  static char* Indent(char* out, int depth) {
    const size_t width = IndentWidth * static_cast<size_t>(depth);
    std::memset(out, ' ', width);
    return out + width;
  }

  const int baseDepth_;
  const bool primaryIsIndented_;
  TextBuffer primary_;
  std::optional<TextBuffer> mirror_;
  size_t lineStart_ = 0;
  size_t lineOverhead_ = 0;
};

// The lines of each node as the walk reaches it, written to out (a
// LineWriter, or a SizeCounter): what a node shows before its children on
// the way down, an element's end tag on the way back up.
template <typename Out>
class NodeLines {
 public:
  explicit NodeLines(Out& out) : out_(out) {}

  // Returns true when the node's children are to be printed next.
  bool Enter(const TiXmlNode& node, int depth) {
    switch (node.Type()) {
      case TiXmlNode::TINYXML_DOCUMENT:
        return true;
      case TiXmlNode::TINYXML_ELEMENT:
        return EnterElement(static_cast<const TiXmlElement&>(node), depth);
      case TiXmlNode::TINYXML_TEXT:
        out_.BeginLine(depth);
        if (static_cast<const TiXmlText&>(node).CDATA()) {
          out_.Markup("<![CDATA[", node.ValueStr(), "]]>");
        } else {
          out_.Escaped(node.ValueStr());
        }
        out_.EndLine(depth);
        return false;
      case TiXmlNode::TINYXML_COMMENT:
        out_.BeginLine(depth);
        out_.Markup("<!--", node.ValueStr(), "-->");
        out_.EndLine(depth);
        return false;
      case TiXmlNode::TINYXML_UNKNOWN:
        out_.BeginLine(depth);
        out_.Markup("<", node.ValueStr(), ">");
        out_.EndLine(depth);
        return false;
      case TiXmlNode::TINYXML_DECLARATION: {
        // The declaration's own printer writes its three settings as whole
        // strings, which no accessor hands out; one per document costs nothing.
        std::string declaration;
        static_cast<const TiXmlDeclaration&>(node).Print(nullptr, 0, &declaration);
        out_.BeginLine(depth);
        out_.Put(declaration.data(), declaration.size());
        out_.EndLine(depth);
        return false;
      }
      default:
        // The library has no other kind of node.
        return false;
    }
  }

  void Leave(const TiXmlNode& node, int depth) {
    if (node.Type() != TiXmlNode::TINYXML_ELEMENT) return;
    out_.BeginLine(depth);
    out_.EndTag(static_cast<const TiXmlElement&>(node));
    out_.EndLine(depth);
  }

 private:
  bool EnterElement(const TiXmlElement& element, int depth) {
    out_.BeginLine(depth);
    out_.StartTag(element);
    if (element.FirstChild() == nullptr) {
      out_.Put(" />", 3);
    } else if (const TiXmlText* text = InlineText(element)) {
      out_.Put(">", 1);
      out_.Escaped(text->ValueStr());
      out_.EndTag(element);
    } else {
      out_.Put(">", 1);
      out_.EndLine(depth);
      return true;
    }
    out_.EndLine(depth);
    return false;
  }

  Out& out_;
};

// Adds up the bytes of both forms as if no byte needed escaping, from the
// strings' lengths alone (EstimateTextFormSizes).
class SizeCounter {
 public:
  void BeginLine(int) { line_ = 0; }
  void EndLine(int depth) {
    sizes.compact += line_;
    sizes.indented += IndentWidth * static_cast<size_t>(depth) + line_ + 1;
  }
  void Put(const char*, size_t size) { line_ += size; }
  void Escaped(const std::string& text) { line_ += text.size(); }
  void Markup(const char* prefix, const std::string& value, const char* suffix) {
    line_ += std::strlen(prefix) + value.size() + std::strlen(suffix);
  }
  void StartTag(const TiXmlElement& element) {
    line_ += 1 + element.ValueStr().size();
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = NextAttribute(*attribute)) {
      line_ += 4 + attribute->NameTStr().size() + attribute->ValueStr().size();
    }
  }
  void EndTag(const TiXmlElement& element) { line_ += 3 + element.ValueStr().size(); }

  TextFormSizes sizes;

 private:
  size_t line_ = 0;
};

}  // namespace

void PrintTextForms(const TiXmlNode& top, std::string* compact, std::string* indented,
                    TextFormSizes expected, int depth) {
  if (compact == nullptr && indented == nullptr) return;
  LineWriter writer(compact, indented, expected, depth);
  NodeLines<LineWriter> lines(writer);
  WalkTree(top, lines);
  writer.Finish();
}

size_t PrintCompactForm(const TiXmlNode& top, std::string& compact, int depth) {
  LineWriter writer(&compact, nullptr, {}, depth);
  NodeLines<LineWriter> lines(writer);
  WalkTree(top, lines);
  writer.Finish();
  return writer.lineOverhead();
}

bool PrintsChildrenOnLines(const TiXmlElement& element) {
  return element.FirstChild() != nullptr && InlineText(element) == nullptr;
}

bool PrintsOnlyMarkupLines(const TiXmlNode& node) {
  // Stops at the first text printed on a line of its own.
  struct TextLineFinder {
    bool Enter(const TiXmlNode& current, int) {
      if (found) return false;
      const TiXmlText* text = current.ToText();
      if (text != nullptr && !text->CDATA()) {
        const TiXmlElement* parent = current.Parent() != nullptr && &current != top
                                         ? current.Parent()->ToElement()
                                         : nullptr;
        found = parent == nullptr || InlineText(*parent) != text;
      }
      return !found;
    }
    void Leave(const TiXmlNode&, int) {}
    const TiXmlNode* top;
    bool found;
  };
  TextLineFinder finder{&node, false};
  WalkTree(node, finder);
  return !finder.found;
}

size_t PrintOpeningLine(const TiXmlElement& element, int depth, std::string* compact,
                        std::string* indented) {
  LineWriter writer(compact, indented, {}, depth);
  writer.BeginLine(0);
  writer.StartTag(element);
  writer.Put(">", 1);
  writer.EndLine(0);
  writer.Finish();
  return writer.lineOverhead();
}

size_t PrintClosingLine(const TiXmlElement& element, int depth, std::string* compact,
                        std::string* indented) {
  LineWriter writer(compact, indented, {}, depth);
  writer.BeginLine(0);
  writer.EndTag(element);
  writer.EndLine(0);
  writer.Finish();
  return writer.lineOverhead();
}

TextFormSizes EstimateTextFormSizes(const TiXmlNode& node) {
  SizeCounter counter;
  NodeLines<SizeCounter> lines(counter);
  WalkTree(node, lines);
  return counter.sizes;
}

}  // namespace ambrel::xml
