// Escaping of text, attribute names and attribute values in both printed
// forms, byte by byte as the XML library writes them: "&" "<" ">" and both
// quotes become their entities, every byte below 0x20 becomes "&#x%02X;", and
// every other byte, 0x80 to 0xFF included, is copied. "&" is always written
// "&amp;", even where it begins "&#x": a value holding the characters
// "&#x41;" must read back as those characters, not as "A".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ambrel::xml {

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

}  // namespace ambrel::xml
