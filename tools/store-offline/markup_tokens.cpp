#include "markup_tokens.h"

namespace ambrel::offline {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The parser's names: a letter, "_" or a byte of a UTF-8 sequence first,
// then also digits, "-", "." and ":".
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameByte(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

class Reader {
 public:
  Reader(std::string_view bytes, size_t at) : bytes_(bytes), at_(at) {}

  Token Read() {
    token_.begin = at_;
    if (bytes_[at_] != '<') {
      const size_t next = bytes_.find('<', at_);
      return Ends(TokenKind::Text, next == std::string_view::npos ? bytes_.size() : next);
    }
    if (Follows("<!--")) return Delimited(TokenKind::Comment, 4, "-->", "<!--");
    if (Follows("<![CDATA[")) return Delimited(TokenKind::Cdata, 9, "]]>", "<![CDATA[");
    if (Follows("<?") || Follows("<!")) {
      const size_t close = bytes_.find('>', at_ + 2);
      if (close == std::string_view::npos) return Broken(at_ + 1);
      if (bytes_.substr(at_ + 2, close - at_ - 2).find('<') != std::string_view::npos) {
        return Broken(at_ + 1);
      }
      return Ends(TokenKind::Other, close + 1);
    }
    if (Follows("</")) return EndTag();
    return StartTag();
  }

 private:
  bool Follows(std::string_view text) const { return bytes_.compare(at_, text.size(), text) == 0; }

  Token Ends(TokenKind kind, size_t end) {
    token_.kind = kind;
    token_.end = end;
    return token_;
  }

  // Bytes that are no markup, up to the next "<" after the one at from.
  Token Broken(size_t from) {
    const size_t next = bytes_.find('<', from);
    if (next == std::string_view::npos) token_.cutShort = true;
    return Ends(TokenKind::Broken, next == std::string_view::npos ? bytes_.size() : next);
  }

  Token CutShort() {
    token_.cutShort = true;
    return Ends(TokenKind::Broken, bytes_.size());
  }

  Token Delimited(TokenKind kind, size_t open, std::string_view close, std::string_view start) {
    const size_t end = bytes_.find(close, at_ + open);
    if (end == std::string_view::npos) return Broken(at_ + 1);
    const size_t inner = bytes_.substr(at_ + open, end - at_ - open).find(start);
    if (inner != std::string_view::npos) token_.swallowedAt = at_ + open + inner;
    return Ends(kind, end + close.size());
  }

  void SkipSpace() {
    while (at_ < bytes_.size() && IsSpace(bytes_[at_])) ++at_;
  }

  bool ReadName() {
    if (at_ >= bytes_.size() || !IsNameStart(bytes_[at_])) return false;
    while (at_ < bytes_.size() && IsNameByte(bytes_[at_])) ++at_;
    return true;
  }

  Token EndTag() {
    at_ += 2;
    const size_t name = at_;
    if (!ReadName()) return Broken(token_.begin + 1);
    token_.name = bytes_.substr(name, at_ - name);
    SkipSpace();
    if (at_ >= bytes_.size()) return CutShort();
    if (bytes_[at_] != '>') return Broken(token_.begin + 1);
    return Ends(TokenKind::EndTag, at_ + 1);
  }

  Token StartTag() {
    ++at_;
    const size_t name = at_;
    if (!ReadName()) return Broken(token_.begin + 1);
    token_.name = bytes_.substr(name, at_ - name);
    for (;;) {
      const size_t before = at_;
      SkipSpace();
      if (at_ >= bytes_.size()) return CutShort();
      if (bytes_[at_] == '>') return Ends(TokenKind::StartTag, at_ + 1);
      if (bytes_[at_] == '/') {
        if (at_ + 1 >= bytes_.size()) return CutShort();
        if (bytes_[at_ + 1] != '>') return Broken(token_.begin + 1);
        return Ends(TokenKind::EmptyTag, at_ + 2);
      }
      // An attribute: a name after white space, "=", a value in quotes or,
      // as the parser allows, without them up to white space, "/" or ">".
      if (before == at_ || !ReadName()) return Broken(token_.begin + 1);
      SkipSpace();
      if (at_ >= bytes_.size()) return CutShort();
      if (bytes_[at_] != '=') return Broken(token_.begin + 1);
      ++at_;
      SkipSpace();
      if (at_ >= bytes_.size()) return CutShort();
      const char quote = bytes_[at_];
      if (quote == '"' || quote == '\'') {
        const size_t close = bytes_.find(quote, at_ + 1);
        if (close == std::string_view::npos) return Broken(token_.begin + 1);
        if (bytes_.substr(at_ + 1, close - at_ - 1).find('<') != std::string_view::npos) {
          return Broken(token_.begin + 1);
        }
        at_ = close + 1;
        continue;
      }
      const size_t value = at_;
      while (at_ < bytes_.size() && !IsSpace(bytes_[at_]) && bytes_[at_] != '/' &&
             bytes_[at_] != '>') {
        if (bytes_[at_] == '"' || bytes_[at_] == '\'' || bytes_[at_] == '<') {
          return Broken(token_.begin + 1);
        }
        ++at_;
      }
      if (at_ == value) return Broken(token_.begin + 1);
    }
  }

  std::string_view bytes_;
  size_t at_;
  Token token_;
};

}  // namespace

Token TokenAt(std::string_view bytes, size_t at) { return Reader(bytes, at).Read(); }

bool IsBlank(std::string_view text) {
  for (const char c : text) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

}  // namespace ambrel::offline
