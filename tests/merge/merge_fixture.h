// The fixture of the merge tests: the module as a host leaves it after Load
// and Open, on a stored document given as text, inside a fresh working
// directory whose store file holds that text. A test sends a delta through
// MergeDelta and compares the store's compact text with the text expected,
// and checks whether the store was published (saved and sent once) or left
// alone (nothing sent, store file byte-identical).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host_double.h"
#include "merge/merge_delta.h"
#include "store/file_names.h"
#include "store/store_document.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::test {

// An element as the compact text form prints it: "<Name attributes />"
// without content, else "<Name attributes>content</Name>".
inline std::string Element(const std::string& name, const std::string& attributes,
                           const std::string& content) {
  const std::string open = "<" + name + (attributes.empty() ? "" : " " + attributes);
  if (content.empty()) return open + " />";
  return open + ">" + content + "</" + name + ">";
}

// A stored document: the root as the open sequence leaves it, holding the
// given containers.
inline std::string StoreOf(const std::string& containers) {
  return Element("Kalmo", "Delta=\"0\"", containers);
}

// A delta document holding the given containers.
inline std::string DeltaOf(const std::string& containers) {
  return Element("Kalmo", "Delta=\"1\"", containers);
}

// A stored container as it looks after a publication: "Groups" and the
// section containers carry IsSupported, "Views" and "Layouts" do not.
inline std::string StoredContainer(const std::string& name, const std::string& content) {
  const bool marked = name != "Views" && name != "Layouts";
  return Element(name, marked ? "ID=\"720896\" IsSupported=\"1\"" : "ID=\"720896\"", content);
}

// A delta container addressed to this module.
inline std::string ModuleContainer(const std::string& name, const std::string& content) {
  return Element(name, "ID=\"720896\"", content);
}

class MergeTest : public ::testing::Test {
 protected:
  // Makes `stored` the store document and the store file's content, and
  // forgets what was sent before.
  void Store(const std::string& stored) {
    xml::Document document;
    ASSERT_TRUE(xml::ParseText(document, stored.c_str())) << stored;
    module_.module.AdoptStore(document);
    WriteFile(StoreFileName, stored);
    storedFile_ = stored;
    host_double::ReceivedMessages().clear();
  }

  int Merge(const std::string& delta) { return module_.Merge(delta); }

  std::string StoreText() const { return xml::CompactText(module_.store()); }

  // The store was published exactly once since Store(): the host received
  // its compact text and the store file holds its indented text.
  void ExpectPublishedOnce(const std::string& label) const {
    ASSERT_EQ(1u, host_double::ReceivedMessages().size()) << label;
    EXPECT_EQ(StoreText(), host_double::ReceivedMessages()[0].text) << label;
    EXPECT_EQ(xml::IndentedText(module_.store()), ReadFile(StoreFileName)) << label;
  }

  // Nothing was sent since Store() and the store file is byte-identical.
  void ExpectNothingPublished(const std::string& label) const {
    EXPECT_TRUE(host_double::ReceivedMessages().empty()) << label;
    EXPECT_EQ(storedFile_, ReadFile(StoreFileName)) << label;
  }

  // Stores `stored`, merges `delta` (which must give 0) and expects the
  // store's compact text to be `expected` afterwards, published once. The
  // same merge with every lookup an index, which MergeDelta builds only for
  // larger deltas, must give the same text (the stored text carries the
  // support marks, so publishing adds nothing to it).
  void ExpectMergedAndPublished(const std::string& label, const std::string& stored,
                                const std::string& delta, const std::string& expected) {
    Store(stored);
    EXPECT_EQ(0, Merge(delta)) << label;
    EXPECT_EQ(expected, StoreText()) << label;
    ExpectPublishedOnce(label);
    EXPECT_EQ(expected, IndexedMergeText(stored, delta)) << label << " (indexed lookups)";
  }

  // The compact text of `stored` after merging `delta` into it with every
  // lookup an index, without publishing.
  static std::string IndexedMergeText(const std::string& stored, const std::string& delta) {
    xml::Document store;
    xml::Document changes;
    if (!xml::ParseText(store, stored.c_str()) || !xml::ParseText(changes, delta.c_str())) {
      return "(does not parse)";
    }
    merge::MergeDeltaInto(*changes.RootElement(),
                          merge::MergeContext{store.RootElement(), xml::EditJournal::Unrecorded(),
                                              merge::LookupPolicy::Index});
    return xml::CompactText(store);
  }

  ScopedWorkingDirectory directory_;
  TestModule module_;
  std::string storedFile_;
};

}  // namespace ambrel::test
