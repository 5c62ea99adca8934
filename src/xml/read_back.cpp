// Checks for input the store's printed forms cannot carry back.
#include "xml/read_back.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace ambrel::xml {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool SettingPrintsBack(const char* setting) {
  return std::strchr(setting, '"') == nullptr && std::strchr(setting, '&') == nullptr;
}

// The three sequences the parser skips like white space when it reads UTF-8.
bool BeginsWithSkippedMark(const char* name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  if (bytes[0] != 0xEF || bytes[1] == 0) return false;
  return (bytes[1] == 0xBB && bytes[2] == 0xBF) ||
         (bytes[1] == 0xBF && (bytes[2] == 0xBE || bytes[2] == 0xBF));
}

// Calls visit for node and every node below it in document order, without
// recursion, until visit returns false; returns whether it never did.
template <typename Visit>
bool EveryNode(const TiXmlNode& node, Visit visit) {
  const TiXmlNode* current = &node;
  while (current != nullptr) {
    if (!visit(*current)) return false;
    if (current->FirstChild() != nullptr) {
      current = current->FirstChild();
      continue;
    }
    while (current != &node && current->NextSibling() == nullptr) current = current->Parent();
    current = current == &node ? nullptr : current->NextSibling();
  }
  return true;
}

}  // namespace

bool IsUtf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t at = 0;
  while (at < length) {
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The sequence's length, the smallest code point of that length (a
    // smaller one is an overlong form) and the lead byte's bits.
    size_t count = 0;
    uint32_t least = 0;
    uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      count = 2;
      least = 0x80;
      point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 3;
      least = 0x800;
      point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      count = 4;
      least = 0x10000;
      point = lead & 0x07u;
    } else {
      return false;  // a continuation byte without a lead byte, or no lead byte of UTF-8
    }
    if (length - at < count) return false;
    for (size_t i = 1; i < count; ++i) {
      if (!IsContinuation(bytes[at + i])) return false;
      point = (point << 6) | (bytes[at + i] & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    at += count;
  }
  return true;
}

bool ReadAsUtf8(const char* text, const TiXmlDocument& document) {
  if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) return true;
  for (const TiXmlNode* top = document.FirstChild(); top != nullptr; top = top->NextSibling()) {
    const TiXmlDeclaration* declaration = top->ToDeclaration();
    if (declaration == nullptr) continue;
    // As the parser compares: an encoding that begins with "UTF-8" or "UTF8"
    // in any case.
    std::string encoding = declaration->Encoding();
    for (char& c : encoding) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return encoding.empty() || encoding.compare(0, 5, "UTF-8") == 0 ||
           encoding.compare(0, 4, "UTF8") == 0;
  }
  return false;
}

bool DeclarationsPrintBack(const TiXmlNode& node) {
  return EveryNode(node, [](const TiXmlNode& current) {
    const TiXmlDeclaration* declaration = current.ToDeclaration();
    return declaration == nullptr || (SettingPrintsBack(declaration->Version()) &&
                                      SettingPrintsBack(declaration->Encoding()) &&
                                      SettingPrintsBack(declaration->Standalone()));
  });
}

bool NamesReadBackAsUtf8(const TiXmlNode& node) {
  return EveryNode(node, [](const TiXmlNode& current) {
    const TiXmlElement* element = current.ToElement();
    if (element == nullptr) return true;
    if (BeginsWithSkippedMark(element->Value())) return false;
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (BeginsWithSkippedMark(attribute->Name())) return false;
    }
    return true;
  });
}

}  // namespace ambrel::xml
