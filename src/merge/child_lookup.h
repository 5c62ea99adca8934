// Finding, removing and appending the stored children of one parent element
// that share one element name, by the value of their identifying attribute.
// Groups, layouts, views, folders, section entries and user group trees are
// all merged through this one interface. Two implementations give the same
// results: a plain scan of the siblings in document order (the reference) and
// an index built once over the children, which keeps a merge of K delta
// elements into N stored ones linear in N + K.
//
// Every change to the parent's children of that name must go through the
// lookup for as long as it is in use, so that the index stays true to the
// document; children of other names may change freely.
#pragma once

#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>

#include "merge/child_key.h"
#include "merge/merge_context.h"

namespace ambrel::merge {

class ChildLookup {
 public:
  virtual ~ChildLookup() = default;

  // The first child, in document order, whose key equals `key` and whose
  // variant presence equals `variant`; null when there is none.
  virtual TiXmlElement* First(const std::string& key, bool variant = false) = 0;

  // Removes the first child, in document order, whose key equals `key` (and
  // variant presence `variant`), if there is one.
  virtual void RemoveFirst(const std::string& key, bool variant = false) = 0;

  // Removes every child whose key equals `key` (with that variant presence)
  // and every keyless child. When `beforeRemoval` is given it is called with
  // each child of equal key, in document order, just before that child is
  // removed; keyless children are not shown to it.
  virtual void RemoveNamesakes(
      const std::string& key, bool variant,
      const std::function<void(const TiXmlElement&)>* beforeRemoval = nullptr) = 0;

  // Appends a deep copy of `element`, which must carry the lookup's element
  // name, at the end of the parent and returns the copy.
  virtual TiXmlElement* AppendCopy(const TiXmlElement& element) = 0;

  // Appends deltaElement (or a deep copy of it, when take is false) at the
  // end of the parent; a taken element leaves the delta it was in. Returns
  // the element appended.
  TiXmlElement* AppendFromDelta(TiXmlElement& deltaElement, bool take) {
    if (!take) return AppendCopy(deltaElement);
    return AppendTaken(deltaElement);
  }

  // Moves element, which must carry the lookup's element name, out of the
  // tree it is in to the end of the parent; returns it.
  virtual TiXmlElement* AppendTaken(TiXmlElement& element) = 0;

  // Appends `element`, which must carry the lookup's element name, at the end
  // of the parent, which then owns it; returns it.
  virtual TiXmlElement* Append(std::unique_ptr<TiXmlElement> element) = 0;
};

// A lookup over parent's children described by key. `questions` is the
// number of delta elements the caller will look up: with
// LookupPolicy::Automatic it decides between the plain scan and the index.
// Every change it makes to parent goes through edits.
std::unique_ptr<ChildLookup> MakeChildLookup(TiXmlElement& parent, const ChildKey& key,
                                             LookupPolicy policy, size_t questions,
                                             xml::EditJournal& edits);

// The two implementations the choice above is made between.
std::unique_ptr<ChildLookup> MakeScanningChildLookup(TiXmlElement& parent, const ChildKey& key,
                                                     xml::EditJournal& edits);
std::unique_ptr<ChildLookup> MakeIndexedChildLookup(TiXmlElement& parent, const ChildKey& key,
                                                    xml::EditJournal& edits);

}  // namespace ambrel::merge
