// The lookups of one merge of view trees, kept for each stored parent (the
// "Views" container, a user's or a user group's tree, a folder) for the
// whole merge. A delta may reach one stored parent many times: a user's
// trees sent one after another, or folders of one name, each bringing a few
// views. A lookup made afresh for each would walk the parent's stored
// children every time, so that the merge grew with the square of the delta.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "merge/child_lookup.h"
#include "merge/merge_context.h"

namespace ambrel::merge {

class ViewTreeLookups {
 public:
  explicit ViewTreeLookups(const MergeContext& context) : context_(context) {}

  const MergeContext& context() const { return context_; }

  // The lookup over storedParent's children described by key (one of a few
  // constant keys, told apart by their element name), for `questions` more
  // delta elements. The policy decides on all the questions asked of that
  // parent so far: a plain scan gives way to an index once they pass the
  // threshold. Every change to those children must go through it until the
  // merge ends or the parent is forgotten.
  ChildLookup& For(TiXmlElement& storedParent, const ChildKey& key, size_t questions);

  // Forgets the lookups of folder and of every folder below it: called just
  // before folder is removed from the store.
  void Forget(const TiXmlElement& folder);

 private:
  struct Entry {
    const char* childName;
    std::unique_ptr<ChildLookup> lookup;
    size_t questions = 0;
  };

  const MergeContext& context_;
  std::unordered_map<const TiXmlElement*, std::vector<Entry>> byParent_;
};

}  // namespace ambrel::merge
