// Finding the stored view tree of a user: a "UserViews" child of the stored
// "Views" container matches a delta "UserViews" when both carry "Username"
// with equal values, or both carry "ID" with equal values. As for ChildLookup,
// a plain scan (the reference) and an index give the same results.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

#include "merge/merge_context.h"

namespace ambrel::merge {

class UserTreeLookup {
 public:
  virtual ~UserTreeLookup() = default;

  // The first stored "UserViews", in document order, whose "Username" equals
  // `username` or whose "ID" equals `id`; a null argument takes no part in
  // the test. Null when none matches.
  virtual TiXmlElement* First(const std::string* username, const std::string* id) = 0;

  // Appends the new "UserViews" element at the end of the stored container,
  // which then owns it; returns it. Its "Username" and "ID" must not change
  // while the lookup is in use.
  virtual TiXmlElement* Append(std::unique_ptr<TiXmlElement> tree) = 0;
};

// A lookup over the "UserViews" children of the stored "Views" container for
// `questions` delta trees; the policy decides between scan and index.
std::unique_ptr<UserTreeLookup> MakeUserTreeLookup(TiXmlElement& storedViews, LookupPolicy policy,
                                                   size_t questions, xml::EditJournal& edits);

// The two implementations the choice above is made between.
std::unique_ptr<UserTreeLookup> MakeScanningUserTreeLookup(TiXmlElement& storedViews,
                                                           xml::EditJournal& edits);
std::unique_ptr<UserTreeLookup> MakeIndexedUserTreeLookup(TiXmlElement& storedViews,
                                                          xml::EditJournal& edits);

}  // namespace ambrel::merge
