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
#include "xml/text_printer.h"

#include <cstring>
#include <optional>

#include "xml/node_links.h"
#include "xml/text_buffer.h"
#include "xml/text_escaping.h"
#include "xml/tree_walk.h"

namespace ambrel::xml {
namespace {

constexpr char LineBreak = '\n';
constexpr size_t IndentWidth = 4;  // blanks per level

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
  LineWriter(std::string* compact, std::string* indented, TextFormSizes expected)
      : primaryIsIndented_(compact == nullptr),
        primary_(compact != nullptr ? *compact : *indented,
                 compact != nullptr ? expected.compact : expected.indented) {
    if (compact != nullptr && indented != nullptr) mirror_.emplace(*indented, expected.indented);
  }

  void BeginLine(int depth) {
    if (primaryIsIndented_) {
      WriteIndent(primary_, depth);
    } else {
      lineStart_ = primary_.Size();
    }
  }

  void EndLine(int depth) {
    if (primaryIsIndented_) {
      primary_.Put(LineBreak);
    } else if (mirror_) {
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

 private:
  static char* Indent(char* out, int depth) {
    const size_t width = IndentWidth * static_cast<size_t>(depth);
    std::memset(out, ' ', width);
    return out + width;
  }

  static void WriteIndent(TextBuffer& buffer, int depth) {
    buffer.Commit(Indent(buffer.Room(IndentWidth * static_cast<size_t>(depth)), depth));
  }

  const bool primaryIsIndented_;
  TextBuffer primary_;
  std::optional<TextBuffer> mirror_;
  size_t lineStart_ = 0;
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
// strings' lengths alone: it reads no string's bytes, which makes it
// several times cheaper than printing.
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
                    TextFormSizes expected) {
  if (compact == nullptr && indented == nullptr) return;
  LineWriter writer(compact, indented, expected);
  NodeLines<LineWriter> lines(writer);
  WalkTree(top, lines);
  writer.Finish();
}

TextFormSizes EstimateTextFormSizes(const TiXmlNode& node) {
  SizeCounter counter;
  NodeLines<SizeCounter> lines(counter);
  WalkTree(node, lines);
  return counter.sizes;
}

}  // namespace ambrel::xml
