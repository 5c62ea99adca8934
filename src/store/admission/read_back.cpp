// Checks for input the store's printed forms cannot carry back.
#include "store/admission/read_back.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "xml/parser_rules.h"
#include "xml/tree_walk.h"

namespace ambrel::admission {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool SettingPrintsBack(const char* setting) {
  return std::strchr(setting, '"') == nullptr && std::strchr(setting, '&') == nullptr;
}

bool IsAllowedCharacter(uint32_t point) {
  if (point < 0x20) return point == 0x9 || point == 0xA || point == 0xD;
  if (point <= 0xD7FF) return true;
  if (point < 0xE000) return false;
  if (point <= 0xFFFD) return true;
  return point >= 0x10000 && point <= 0x10FFFF;
}

}  // namespace

bool ReferencesAreCharacters(const char* text, size_t length, TiXmlEncoding encoding,
                             TextRefusal* refusal) {
  const uint32_t limit = encoding == TIXML_ENCODING_UTF8 ? 0x10FFFF : 0xFF;
  const char* end = text + length;
  for (const char* p = text; p < end;) {
    const auto* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
    if (amp == nullptr) break;
    p = amp + 1;
    if (end - amp < 3 || amp[1] != '#') continue;
    // As the parser reads one: the digits up to the next ";", "&#x" for hex;
    // "&#;" and "&#x;" decode as NUL. It rejects any other form, or reads it
    // from a later "#" or "x", where it decodes references at all.
    const xml::rules::CharacterReference reference = xml::rules::ReadCharacterReference(amp);
    if (reference.stop >= end || !reference.Plain()) continue;
    if (reference.code > limit || !IsAllowedCharacter(reference.code)) {
      return Refuse(refusal, TextRefusalKind::ForbiddenReference, static_cast<size_t>(amp - text),
                    std::string(amp, reference.stop + 1));
    }
    p = reference.stop + 1;
  }
  return true;
}

bool IsUtf8(const char* text, size_t length, TextRefusal* refusal) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t at = 0;
  const auto refuse = [&] {
    return Refuse(refusal, TextRefusalKind::NotUtf8, at, std::string(1, text[at]));
  };
  while (at < length) {
    // Store texts are mostly ASCII: eight bytes at a time while no byte has
    // its high bit set.
    constexpr uint64_t HighBits = 0x8080808080808080u;
    uint64_t word = 0;
    while (length - at >= sizeof word) {
      std::memcpy(&word, bytes + at, sizeof word);
      if ((word & HighBits) != 0) break;
      at += sizeof word;
    }
    if (at == length) break;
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
      return refuse();  // a continuation byte without a lead byte, or no lead byte of UTF-8
    }
    if (length - at < count) return refuse();
    for (size_t i = 1; i < count; ++i) {
      if (!IsContinuation(bytes[at + i])) return refuse();
      point = (point << 6) | (bytes[at + i] & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return refuse();
    }
    at += count;
  }
  return true;
}

bool ReadAsUtf8(const char* text, const TiXmlDocument& document) {
  if (xml::rules::StartsWithByteOrderMark(text)) return true;
  for (const TiXmlNode* top = document.FirstChild(); top != nullptr; top = top->NextSibling()) {
    const TiXmlDeclaration* declaration = top->ToDeclaration();
    if (declaration == nullptr) continue;
    return xml::rules::EncodingNamed(declaration->Encoding()) == TIXML_ENCODING_UTF8;
  }
  return false;
}

bool DeclarationsPrintBack(const TiXmlNode& node, TextRefusal* refusal) {
  return xml::EveryNode(node, [refusal](const TiXmlNode& current) {
    const TiXmlDeclaration* declaration = current.ToDeclaration();
    if (declaration == nullptr) return true;
    for (const char* setting :
         {declaration->Version(), declaration->Encoding(), declaration->Standalone()}) {
      if (!SettingPrintsBack(setting)) {
        return Refuse(refusal, TextRefusalKind::DeclarationSetting, TextRefusal::Unknown, setting,
                      current.Row(), current.Column());
      }
    }
    return true;
  });
}

bool NamesReadBackAsUtf8(const TiXmlNode& node, TextRefusal* refusal) {
  return xml::EveryNode(node, [refusal](const TiXmlNode& current) {
    const TiXmlElement* element = current.ToElement();
    if (element == nullptr) return true;
    const auto refuse = [&](const char* name) {
      return Refuse(refusal, TextRefusalKind::NameWithMark, TextRefusal::Unknown, name,
                    current.Row(), current.Column());
    };
    if (xml::rules::IsZeroWidthMark(element->Value())) return refuse(element->Value());
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (xml::rules::IsZeroWidthMark(attribute->Name())) return refuse(attribute->Name());
    }
    return true;
  });
}

}  // namespace ambrel::admission
