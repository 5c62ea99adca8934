// The library parser's markup-level rules, each following the library's
// parse of that kind of node step by step (without building the node).
#include "xml/markup_rules.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "xml/parser_rules.h"

namespace ambrel::xml::rules {

MarkupKind IdentifyMarkup(const char* p, TiXmlEncoding encoding) {
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr || *p != '<') return MarkupKind::None;
  // The order of these tests is the library's: "<!--" wins over "<!".
  if (MatchesTag(p, "<?xml", true, encoding)) return MarkupKind::Declaration;
  if (MatchesTag(p, "<!--", false, encoding)) return MarkupKind::Comment;
  if (MatchesTag(p, "<![CDATA[", false, encoding)) return MarkupKind::Cdata;
  if (MatchesTag(p, "<!", false, encoding)) return MarkupKind::Unknown;
  if (IsNameStart(p[1])) return MarkupKind::Element;
  return MarkupKind::Unknown;
}

const char* SkipDeclaration(const char* p, TiXmlEncoding encoding, std::string* encodingName) {
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr || !MatchesTag(p, "<?xml", true, encoding)) return nullptr;
  p += 5;
  std::string value;
  while (p != nullptr && *p != 0) {
    if (*p == '>') return p + 1;
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p == 0) break;
    // Prefixes, in the library's order: "versions=..." is read as version.
    if (MatchesTag(p, "version", true, encoding)) {
      p = SkipAttribute(p, encoding, nullptr);
    } else if (MatchesTag(p, "encoding", true, encoding)) {
      p = SkipAttribute(p, encoding, encodingName != nullptr ? &value : nullptr);
      if (encodingName != nullptr) *encodingName = value.c_str();
    } else if (MatchesTag(p, "standalone", true, encoding)) {
      p = SkipAttribute(p, encoding, nullptr);
    } else {
      while (p != nullptr && *p != 0 && *p != '>' && !IsWhiteSpace(*p)) ++p;
    }
  }
  return nullptr;
}

namespace {

void Tell(bool* closed, bool value) {
  if (closed != nullptr) *closed = value;
}

}  // namespace

const char* SkipComment(const char* p, TiXmlEncoding encoding, bool* closed) {
  Tell(closed, false);
  p = SkipWhiteSpace(p, encoding);
  if (!MatchesTag(p, "<!--", false, encoding)) return nullptr;
  p += 4;
  while (*p != 0 && !MatchesTag(p, "-->", false, encoding)) ++p;
  if (*p == 0) return p;
  Tell(closed, true);
  return p + 3;
}

const char* SkipCdata(const char* p, TiXmlEncoding encoding, bool* closed) {
  Tell(closed, false);
  if (!MatchesTag(p, "<![CDATA[", false, encoding)) return nullptr;
  p += 9;
  while (*p != 0 && !MatchesTag(p, "]]>", false, encoding)) ++p;
  Tell(closed, *p != 0);
  return ReadText(p, false, "]]>", encoding, nullptr);
}

const char* SkipUnknown(const char* p, TiXmlEncoding encoding, bool* closed) {
  Tell(closed, false);
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr || *p != '<') return nullptr;
  ++p;
  while (*p != 0 && *p != '>') ++p;
  if (*p != '>') return p;
  Tell(closed, true);
  return p + 1;
}

const char* SkipLeafMarkup(MarkupKind kind, const char* p, TiXmlEncoding encoding, bool* closed) {
  Tell(closed, false);
  switch (kind) {
    case MarkupKind::Declaration: {
      const char* end = SkipDeclaration(p, encoding, nullptr);
      Tell(closed, end != nullptr);
      return end;
    }
    case MarkupKind::Comment:
      return SkipComment(p, encoding, closed);
    case MarkupKind::Cdata:
      return SkipCdata(p, encoding, closed);
    case MarkupKind::Unknown:
      return SkipUnknown(p, encoding, closed);
    case MarkupKind::None:
    case MarkupKind::Element:
      break;
  }
  return nullptr;
}

const char* SkipText(const char* p, TiXmlEncoding encoding) {
  p = ReadText(p, true, "<", encoding, nullptr);
  return p != nullptr ? p - 1 : nullptr;
}

const char* SkipAttribute(const char* p, TiXmlEncoding encoding, std::string* value) {
  if (value != nullptr) value->clear();
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr) return nullptr;
  p = SkipName(p);
  if (p == nullptr || *p == 0) return nullptr;
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr || *p == 0 || *p != '=') return nullptr;
  p = SkipWhiteSpace(p + 1, encoding);
  if (p == nullptr || *p == 0) return nullptr;
  if (*p == '\'') return ReadText(p + 1, false, "'", encoding, value);
  if (*p == '"') return ReadText(p + 1, false, "\"", encoding, value);
  // Unquoted: up to white space, "/" or ">"; a quote inside ends the parse.
  while (*p != 0 && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
    if (*p == '\'' || *p == '"') return nullptr;
    if (value != nullptr) value->push_back(*p);
    ++p;
  }
  return p;
}

namespace {

// Whether two of the count attributes read from p on share a name, as the
// library compares them: byte for byte.
bool RepeatsAName(const char* p, size_t count, TiXmlEncoding encoding) {
  std::vector<std::string_view> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    p = SkipWhiteSpace(p, encoding);
    const char* nameEnd = SkipName(p);
    names.emplace_back(p, static_cast<size_t>(nameEnd - p));
    p = SkipAttribute(p, encoding, nullptr);
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

}  // namespace

StartTag ReadStartTag(const char* p, TiXmlEncoding encoding, int maxAttributes) {
  StartTag tag;
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr || *p != '<') return tag;
  // White space (in UTF-8 also a byte order mark) may stand before the name.
  p = SkipWhiteSpace(p + 1, encoding);
  const char* name = p;
  p = SkipName(p);
  if (p == nullptr || *p == 0) return tag;
  const auto nameLength = static_cast<size_t>(p - name);
  const char* attributesStart = p;
  size_t attributes = 0;
  while (*p != 0) {
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p == 0) return tag;
    if (*p == '/') {
      if (p[1] != '>') return tag;
      tag.end = p + 2;
      break;
    }
    if (*p == '>') {
      tag.end = p + 1;
      tag.hasContent = true;
      break;
    }
    p = SkipAttribute(p, encoding, nullptr);
    if (p == nullptr || *p == 0) return tag;
    // The library adds each attribute after comparing it with all earlier
    // ones; one more than the limit, unless that comparison stops it first.
    if (++attributes > static_cast<size_t>(maxAttributes)) {
      tag.overAttributeLimit = !RepeatsAName(attributesStart, attributes, encoding);
      return tag;
    }
  }
  if (tag.end != nullptr) {
    tag.name = name;
    tag.nameLength = nameLength;
  }
  return tag;
}

const char* SkipEndTag(const char* p, const char* name, size_t nameLength, TiXmlEncoding encoding) {
  if (!MatchesTag(p, "</", false, encoding) || std::strncmp(p + 2, name, nameLength) != 0) {
    return nullptr;
  }
  p = SkipWhiteSpace(p + 2 + nameLength, encoding);
  return p != nullptr && *p == '>' ? p + 1 : nullptr;
}

}  // namespace ambrel::xml::rules
