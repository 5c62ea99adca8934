// Finding, removing and appending the stored children of one parent element
// that share one element name, by the value of their identifying attribute.
// Groups, layouts, views, folders, section entries and user group trees are
// all merged through this one class. It answers by a plain scan of the
// siblings in document order (the reference) or through a child index built
// once over the children, which keeps a merge of K delta elements into N
// stored ones linear in N + K; both give the same results.
//
// Every change to the parent's children of that name must go through the
// lookup for as long as it is in use, so that the index stays true to the
// document; children of other names may change freely.
#pragma once

#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>

#include "merge/child_index.h"
#include "merge/child_key.h"
#include "merge/merge_context.h"

namespace ambrel::merge {

class ChildLookup {
 public:
  // A lookup over parent's children described by key. `questions` is the
  // number of delta elements the caller will look up: with
  // LookupPolicy::Automatic it decides between the plain scan and the index.
  // Every change it makes to parent goes through edits.
  ChildLookup(TiXmlElement& parent, const ChildKey& key, LookupPolicy policy, size_t questions,
              xml::EditJournal& edits);
  ChildLookup(const ChildLookup&) = delete;
  ChildLookup& operator=(const ChildLookup&) = delete;

  // Builds the index over the children as they stand, when there is none
  // yet: the scan keeps no state, so the index may take its place any time.
  void Index();

  // The first child, in document order, whose key equals `key` and whose
  // variant presence equals `variant`; null when there is none.
  TiXmlElement* First(const std::string& key, bool variant = false);

  // Removes the first child, in document order, whose key equals `key` (and
  // variant presence `variant`), if there is one.
  void RemoveFirst(const std::string& key, bool variant = false);

  // Removes every child whose key equals `key` (with that variant presence)
  // and every keyless child. When `beforeRemoval` is given it is called with
  // each child of equal key, in document order, just before that child is
  // removed; keyless children are not shown to it.
  void RemoveNamesakes(const std::string& key, bool variant,
                       const std::function<void(const TiXmlElement&)>* beforeRemoval = nullptr);

  // Appends a deep copy of `element`, which must carry the lookup's element
  // name, at the end of the parent and returns the copy.
  TiXmlElement* AppendCopy(const TiXmlElement& element);

  // Appends deltaElement (or a deep copy of it, when take is false) at the
  // end of the parent; a taken element leaves the delta it was in. Returns
  // the element appended.
  TiXmlElement* AppendFromDelta(TiXmlElement& deltaElement, bool take) {
    return take ? AppendTaken(deltaElement) : AppendCopy(deltaElement);
  }

  // Moves element, which must carry the lookup's element name, out of the
  // tree it is in to the end of the parent; returns it.
  TiXmlElement* AppendTaken(TiXmlElement& element);

  // Appends `element`, which must carry the lookup's element name, at the end
  // of the parent, which then owns it; returns it.
  TiXmlElement* Append(std::unique_ptr<TiXmlElement> element);

 private:
  bool VariantOf(const TiXmlElement& child) const;
  bool Matches(const TiXmlElement& child, const std::string& key, bool variant) const;
  // The element just linked at the end of the parent, told to the index.
  TiXmlElement* Added(TiXmlNode* linked);

  TiXmlElement& parent_;
  const ChildKey key_;
  xml::EditJournal& edits_;
  // Apart from the lookup, so that the many scanning lookups of a merge of
  // view trees (one for each stored parent reached) stay small.
  std::unique_ptr<ChildIndex> index_;
};

}  // namespace ambrel::merge
