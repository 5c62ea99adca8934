// The indexed lookups against the plain scan: every generated delta merged
// into two copies of a generated store, once with every lookup a plain scan
// and once with every lookup an index (and once as MergeDelta chooses), must
// leave byte-identical stores and the same change record.
#include <gtest/gtest.h>

#include <string>

#include "merge/merge_delta.h"
#include "merge/support/colliding_documents.h"
#include "store/store_document.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

using merge::ChangeRecord;
using merge::LookupPolicy;

struct MergeOutcome {
  std::string store;
  ChangeRecord changes;
};

// The merge works on a copy of the delta; with take, it moves the copy's
// elements into the store instead of copying them.
MergeOutcome MergeWith(const std::string& store, const xml::Document& delta, LookupPolicy policy,
                       bool take = false) {
  xml::Document document;
  EXPECT_TRUE(xml::ParseText(document, store.c_str()));
  xml::Document copy = delta;
  merge::MergeContext context{document.RootElement(), xml::EditJournal::Unrecorded(), policy};
  context.takeDeltaElements = take;
  const ChangeRecord changes = merge::MergeDeltaInto(*copy.RootElement(), context);
  return {xml::CompactText(document), changes};
}

std::string Describe(const ChangeRecord& changes) {
  return std::to_string(changes.groups) + std::to_string(changes.views) +
         std::to_string(changes.layouts) + std::to_string(changes.sections) +
         std::to_string(changes.accounts);
}

// Merges the delta into the store under each policy and expects the index
// and the automatic choice to give exactly what the plain scan gives.
void ExpectSameAsPlainScan(const std::string& label, const std::string& store,
                           const std::string& deltaText) {
  xml::Document delta;
  ASSERT_TRUE(xml::ParseText(delta, deltaText.c_str())) << label;
  const MergeOutcome scanned = MergeWith(store, delta, LookupPolicy::PlainScan);
  for (const LookupPolicy policy : {LookupPolicy::Index, LookupPolicy::Automatic}) {
    const MergeOutcome other = MergeWith(store, delta, policy);
    const char* name = policy == LookupPolicy::Index ? "index" : "automatic";
    const MergeOutcome taken = MergeWith(store, delta, policy, true);
    ASSERT_EQ(scanned.store, taken.store)
        << label << ", " << name << ", elements taken from the delta\nstore: " << store
        << "\ndelta: " << deltaText;
    ASSERT_EQ(scanned.store, other.store)
        << label << ", " << name << "\nstore: " << store << "\ndelta: " << deltaText;
    EXPECT_EQ(Describe(scanned.changes), Describe(other.changes)) << label << ", " << name;
  }
}

TEST(LookupDifferentialTest, CollidingStoresAndDeltasMergeAsThePlainScanMerges) {
  // Small shapes collide on nearly every element; large ones ask many
  // questions of one container, as the automatic choice indexes them.
  struct Size {
    uint32_t stored;
    uint32_t delta;
    uint64_t seeds;
  };
  for (const Size& size :
       {Size{2, 2, 300}, Size{6, 4, 300}, Size{12, 12, 100}, Size{40, 30, 30}, Size{90, 120, 5}}) {
    for (uint64_t seed = 1; seed <= size.seeds; ++seed) {
      const CollidingShape shape{seed, size.stored, size.delta};
      const std::string label = "seed " + std::to_string(seed) + ", " +
                                std::to_string(shape.stored) + " stored, " +
                                std::to_string(shape.delta) + " sent";
      ExpectSameAsPlainScan(label, CollidingStoreText(shape), CollidingDeltaText(shape));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LookupDifferentialTest, RealisticStoresAndDeltasMergeAsThePlainScanMerges) {
  for (const uint32_t entries : {200u, 2000u}) {
    generator::DeltaShape shape;
    shape.store.entries = entries;
    shape.entries = entries / 4;
    shape.allSections = true;
    shape.deleteEvery = 7;
    shape.repeatEvery = 5;
    shape.groups = entries / 20;
    shape.layouts = entries / 40;
    shape.views = entries / 10;
    ExpectSameAsPlainScan(std::to_string(entries) + " entries",
                          generator::GenerateStoreText(shape.store), generator::GenerateDeltaText(shape));
  }
}

}  // namespace
}  // namespace ambrel::test
