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

#include "xml/text_buffer.h"
#include "xml/text_escaping.h"

namespace ambrel::xml {
namespace {

constexpr char LineBreak = '\n';
constexpr size_t IndentWidth = 4;  // blanks per level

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

  TextBuffer& Out() { return primary_; }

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

// Writes the size bytes at text, escaped when escapedSize says they need it.
char* WriteText(char* out, const char* text, size_t size, size_t escapedSize) {
  if (escapedSize != size) return WriteEscaped(out, text, size);
  std::memcpy(out, text, size);
  return out + size;
}

// Appends the escaped form of the whole string.
void PutEscaped(TextBuffer& out, const std::string& text) {
  const size_t escaped = EscapedSize(text.data(), text.size());
  if (escaped == text.size()) {
    out.Put(text.data(), text.size());
  } else {
    char* cursor = out.Room(escaped + EscapeSlack);
    out.Commit(WriteEscaped(cursor, text.data(), text.size()));
  }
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

// Appends prefix, the zero-terminated value and suffix.
void PutMarkup(TextBuffer& out, const char* prefix, const char* value, const char* suffix) {
  out.Put(prefix, std::strlen(prefix));
  out.Put(value, std::strlen(value));
  out.Put(suffix, std::strlen(suffix));
}

void PutStartTag(TextBuffer& out, const TiXmlElement& element, size_t nameLength) {
  out.Put('<');
  out.Put(element.Value(), nameLength);
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    PutAttribute(out, *attribute);
  }
}

void PutEndTag(TextBuffer& out, const TiXmlElement& element) {
  const size_t nameLength = std::strlen(element.Value());
  char* cursor = out.Room(nameLength + 3);
  *cursor++ = '<';
  *cursor++ = '/';
  std::memcpy(cursor, element.Value(), nameLength);
  cursor += nameLength;
  *cursor++ = '>';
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

// Prints what a node shows before its children. Returns true when its
// children are to be printed next; CloseNode ends the node after them.
bool OpenNode(LineWriter& writer, const TiXmlNode& node, int depth) {
  TextBuffer& out = writer.Out();
  switch (node.Type()) {
    case TiXmlNode::TINYXML_DOCUMENT:
      return node.FirstChild() != nullptr;
    case TiXmlNode::TINYXML_ELEMENT: {
      const TiXmlElement& element = static_cast<const TiXmlElement&>(node);
      writer.BeginLine(depth);
      PutStartTag(out, element, std::strlen(element.Value()));
      if (element.FirstChild() == nullptr) {
        out.Put(" />", 3);
      } else if (const TiXmlText* text = InlineText(element)) {
        out.Put('>');
        PutEscaped(out, text->ValueTStr());
        PutEndTag(out, element);
      } else {
        out.Put('>');
        writer.EndLine(depth);
        return true;
      }
      writer.EndLine(depth);
      return false;
    }
    case TiXmlNode::TINYXML_TEXT: {
      const TiXmlText& text = static_cast<const TiXmlText&>(node);
      writer.BeginLine(depth);
      if (text.CDATA()) {
        PutMarkup(out, "<![CDATA[", text.Value(), "]]>");
      } else {
        PutEscaped(out, text.ValueTStr());
      }
      writer.EndLine(depth);
      return false;
    }
    case TiXmlNode::TINYXML_COMMENT:
      writer.BeginLine(depth);
      PutMarkup(out, "<!--", node.Value(), "-->");
      writer.EndLine(depth);
      return false;
    case TiXmlNode::TINYXML_UNKNOWN:
      writer.BeginLine(depth);
      PutMarkup(out, "<", node.Value(), ">");
      writer.EndLine(depth);
      return false;
    case TiXmlNode::TINYXML_DECLARATION: {
      // The declaration's own printer writes its three settings as whole
      // strings, which no accessor hands out; one per document costs nothing.
      std::string declaration;
      static_cast<const TiXmlDeclaration&>(node).Print(nullptr, 0, &declaration);
      writer.BeginLine(depth);
      out.Put(declaration.data(), declaration.size());
      writer.EndLine(depth);
      return false;
    }
    default:
      // The library has no other kind of node.
      return false;
  }
}

// Prints what a node shows after its children.
void CloseNode(LineWriter& writer, const TiXmlNode& node, int depth) {
  if (node.Type() != TiXmlNode::TINYXML_ELEMENT) return;
  writer.BeginLine(depth);
  PutEndTag(writer.Out(), static_cast<const TiXmlElement&>(node));
  writer.EndLine(depth);
}

// The depth of the children of node relative to node's own.
int ChildLevelStep(const TiXmlNode& node) {
  return node.Type() == TiXmlNode::TINYXML_ELEMENT ? 1 : 0;
}

}  // namespace

void PrintTextForms(const TiXmlNode& top, std::string* compact, std::string* indented,
                    TextFormSizes expected) {
  if (compact == nullptr && indented == nullptr) return;
  LineWriter writer(compact, indented, expected);
  const TiXmlNode* node = &top;
  int depth = 0;  // levels of indent of node's line
  while (node != nullptr) {
    if (OpenNode(writer, *node, depth)) {
      depth += ChildLevelStep(*node);
      node = node->FirstChild();
      continue;
    }
    // Done with node and everything below it: go on with its next sibling,
    // closing each ancestor that has no next sibling on the way up.
    const TiXmlNode* next = nullptr;
    while (node != &top) {
      next = node->NextSibling();
      if (next != nullptr) break;
      node = node->Parent();
      depth -= ChildLevelStep(*node);
      CloseNode(writer, *node, depth);
    }
    node = next;
  }
  writer.Finish();
}

}  // namespace ambrel::xml
