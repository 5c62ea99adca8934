/*
 * Compares two XML documents as trees and words each difference as one line. DescribeChanges
 * parses both texts and hands the roots to CompareElements, which compares attributes and direct
 * text, then pairs children by label and calls itself for each pair. The path grows by one label
 * per level and is empty at the root; the lines gather in one shared vector, in the order the walk
 * finds them.
 */
#include "tree_diff.h"

#include <map>
#include <utility>

#include "ambrel/store_schema.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::host {
namespace {

// The element's name with the attribute that identifies it among its
// namesakes: Name, else ID (but not the module's own ID of a container).
std::string Label(const TiXmlElement& element) {
  // An attribute with the value 720896 is passed over, so such an element falls back to the next
  // key or to its bare name.
  for (const char* key : {AMBREL_NAME_ATTRIBUTE, AMBREL_ID_ATTRIBUTE}) {
    const char* value = element.Attribute(key);
    if (value != nullptr && std::string(value) != "720896") {
      return element.ValueStr() + "[" + key + "=\"" + value + "\"]";
    }
  }
  return element.ValueStr();
}

std::string Join(const std::string& path, const std::string& label) {
  return path.empty() ? label : path + "/" + label;
}

std::string Shortened(const std::string& text) {
  // A text of 61 bytes becomes 57 bytes and three dots, 60 in all; one of 60 stays whole.
  return text.size() <= 60 ? text : text.substr(0, 57) + "...";
}

// Takes only the text directly inside the element; child elements are left to CompareElements.
std::string ChildText(const TiXmlElement& element) {
  std::string text;
  for (const TiXmlNode* child = element.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    if (child->ToElement() == nullptr) xml::AppendCompactText(text, *child);
  }
  return text;
}

void CompareAttributes(const TiXmlElement& before, const TiXmlElement& after,
                       const std::string& elementPath, std::vector<std::string>& lines) {
  const std::string path = elementPath.empty() ? before.ValueStr() : elementPath;
  for (const TiXmlAttribute* a = before.FirstAttribute(); a != nullptr; a = a->Next()) {
    const char* now = after.Attribute(a->Name());
    if (now == nullptr) {
      lines.push_back("~ " + path + ": " + a->NameTStr() + " removed (was \"" + a->ValueStr() +
                      "\")");
    } else if (a->ValueStr() != now) {
      lines.push_back("~ " + path + ": " + a->NameTStr() + " \"" + a->ValueStr() + "\" -> \"" +
                      now + "\"");
    }
  }
  for (const TiXmlAttribute* a = after.FirstAttribute(); a != nullptr; a = a->Next()) {
    if (before.Attribute(a->Name()) == nullptr) {
      lines.push_back("~ " + path + ": " + a->NameTStr() + " added \"" + a->ValueStr() + "\"");
    }
  }
}

// Nesting is bounded by the XML layer's limit, so recursion is bounded too.
void CompareElements(const TiXmlElement& before, const TiXmlElement& after, const std::string& path,
                     std::vector<std::string>& lines) {
  CompareAttributes(before, after, path, lines);
  const std::string textBefore = ChildText(before);
  const std::string textAfter = ChildText(after);
  if (textBefore != textAfter) {
    lines.push_back("~ " + (path.empty() ? before.ValueStr() : path) + ": text \"" +
                    Shortened(textBefore) + "\" -> \"" + Shortened(textAfter) + "\"");
  }
  // Children by label, the n-th namesake before against the n-th after.
  std::map<std::string, std::vector<const TiXmlElement*>> old;
  for (const TiXmlElement* child = before.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    old[Label(*child)].push_back(child);
  }
  // Counts how many children of each label have been met in after so far. With three namesakes
  // before and one after, the first of each are paired, and the loop at the end reports the second
  // and third as removed.
  std::map<std::string, size_t> used;
  for (const TiXmlElement* child = after.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string label = Label(*child);
    const std::string childPath = Join(path, label);
    const size_t n = used[label]++;
    const auto found = old.find(label);
    if (found == old.end() || n >= found->second.size()) {
      // One line stands for the whole added subtree; its contents are not walked.
      lines.push_back("+ " + childPath);
      continue;
    }
    CompareElements(*found->second[n], *child, childPath, lines);
  }
  for (const auto& [label, elements] : old) {
    // kept can exceed the number of old elements when namesakes were added; the loop then does not
    // run.
    const size_t kept = used.count(label) != 0 ? used.at(label) : 0;
    for (size_t n = kept; n < elements.size(); ++n) lines.push_back("- " + Join(path, label));
  }
}

bool Parse(xml::Document& document, const std::string& text) {
  return xml::ParseText(document, text.c_str()) && document.RootElement() != nullptr;
}

}  // namespace

std::vector<std::string> DescribeChanges(const std::string& before, const std::string& after) {
  xml::Document old;
  xml::Document now;
  if (!Parse(old, before) || !Parse(now, after)) {
    return {before == after ? "no change" : "~ the document (one of the two does not parse)"};
  }
  std::vector<std::string> lines;
  if (old.RootElement()->ValueStr() != now.RootElement()->ValueStr()) {
    lines.push_back("~ root " + old.RootElement()->ValueStr() + " -> " +
                    now.RootElement()->ValueStr());
  }
  CompareElements(*old.RootElement(), *now.RootElement(), "", lines);
  if (lines.empty()) {
    // Children and attributes are matched wherever they stand, so moving one among different
    // labels gives no line. Comparing the raw texts tells that case from equal documents.
    lines.push_back(before == after ? "no change" : "~ the same elements, in another order");
  }
  return lines;
}

}  // namespace ambrel::host
