// The markup of a store file read token by token, as the parser delimits it,
// without building anything: start and end tags with their quoted values,
// comments, CDATA sections, declarations and other markup, and the text
// between them. Where the bytes are no markup the parser would read (a tag
// cut by damage, say), the token is Broken and runs to the next "<", so that
// a reader goes on at the next tag; nothing a damaged tag holds can hide a
// tag after it.
#pragma once

#include <cstddef>
#include <string_view>

namespace ambrel::offline {

enum class TokenKind { Text, StartTag, EmptyTag, EndTag, Comment, Cdata, Other, Broken };

struct Token {
  TokenKind kind = TokenKind::Text;
  size_t begin = 0;
  size_t end = 0;
  std::string_view name;  // of a start, empty or end tag
  // A comment or CDATA section whose value holds the start of another (its
  // own end lost to damage, it swallowed the markup after it): where that
  // inner start is, else 0.
  size_t swallowedAt = 0;
  // The token runs into the end of the bytes.
  bool cutShort = false;
};

// The token that begins at bytes[at]; at < bytes.size().
Token TokenAt(std::string_view bytes, size_t at);

// True when text holds nothing but blanks, tabs, line breaks and carriage
// returns: no node of its own.
bool IsBlank(std::string_view text);

}  // namespace ambrel::offline
