// Finding the stored view tree of a user: a "UserViews" child of the stored
// "Views" container matches a delta "UserViews" when both carry "Username"
// with equal values, or both carry "ID" with equal values. Questions are
// answered by a plain scan (the reference) or by a child index over the
// trees by both attributes, with the same results.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <optional>
#include <string>

#include "merge/child_index.h"
#include "merge/merge_context.h"

namespace ambrel::merge {

class UserTreeLookup {
 public:
  // A lookup over the "UserViews" children of storedViews for `questions`
  // delta trees; the policy decides between scan and index.
  UserTreeLookup(TiXmlElement& storedViews, LookupPolicy policy, size_t questions,
                 xml::EditJournal& edits);

  // The first stored "UserViews", in document order, whose "Username" equals
  // `username` or whose "ID" equals `id`; a null argument takes no part in
  // the test. Null when none matches.
  TiXmlElement* First(const std::string* username, const std::string* id) const;

  // Appends the new "UserViews" element at the end of the stored container,
  // which then owns it; returns it. Its "Username" and "ID" must not change
  // while the lookup is in use.
  TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree);

 private:
  TiXmlElement* ScanFirst(const std::string* username, const std::string* id) const;
  TiXmlElement* IndexFirst(const std::string* username, const std::string* id) const;

  TiXmlElement& storedViews_;
  xml::EditJournal& edits_;
  std::optional<ChildIndex> index_;
};

}  // namespace ambrel::merge
