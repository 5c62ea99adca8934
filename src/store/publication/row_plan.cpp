// The rows of a new print, from what the edits reached and the last table.
#include "store/publication/row_plan.h"

#include <algorithm>

#include "xml/text_printer.h"

namespace ambrel {
namespace {

using Touch = xml::EditJournal::Touch;

// The level of node below its document (the root at 1, the root's children
// at 2, entries at 3), or 0 when it is not in document.
int LevelIn(const TiXmlDocument& document, const TiXmlNode* node) {
  int level = 0;
  for (; node != nullptr && node != &document; node = node->Parent()) ++level;
  return node == &document ? level : 0;
}

// node's ancestor at level, node being at from (at least level).
const TiXmlNode* AncestorAt(const TiXmlNode* node, int from, int level) {
  for (; from > level; --from) node = node->Parent();
  return node;
}

bool Contains(const std::vector<const TiXmlNode*>& sorted, const TiXmlNode* node) {
  return std::binary_search(sorted.begin(), sorted.end(), node);
}

void SortUnique(std::vector<const TiXmlNode*>& nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

// What the edits reached: entries changed where they stand; nodes gone from
// where they stood (removed, or placed at the end of some parent); children
// of the root whose entries changed; children of the root placed anew,
// whose entries are all new; and whether a node was placed at the root's
// level, which the plan does not follow.
struct Reached {
  std::vector<const TiXmlNode*> changedEntries;
  std::vector<const TiXmlNode*> gone;
  std::vector<const TiXmlNode*> changedContainers;
  std::vector<const TiXmlNode*> placedContainers;
  bool rootLevelPlaced = false;
};

Reached WhatEditsReached(const TiXmlDocument& document, const xml::EditJournal& edits) {
  Reached reached;
  for (const xml::EditJournal::Touched& touched : edits.TouchedNodes()) {
    if (touched.touch != Touch::Changed) reached.gone.push_back(touched.node);
    if (touched.touch == Touch::Removed) continue;
    const int level = LevelIn(document, touched.node);
    if (level >= 3) {
      const TiXmlNode* entry = AncestorAt(touched.node, level, 3);
      reached.changedContainers.push_back(entry->Parent());
      // An entry placed is new: it stands in the new end of its container.
      if (level > 3 || touched.touch != Touch::Placed) reached.changedEntries.push_back(entry);
    } else if (level == 2) {
      (touched.touch == Touch::Placed ? reached.placedContainers : reached.changedContainers)
          .push_back(touched.node);
    } else if (level == 1 && touched.touch == Touch::Placed) {
      reached.rootLevelPlaced = true;
    }
  }
  SortUnique(reached.changedEntries);
  SortUnique(reached.gone);
  SortUnique(reached.changedContainers);
  SortUnique(reached.placedContainers);
  return reached;
}

// Where a container's entries stand among the last rows.
struct OldBlock {
  const TiXmlNode* container;
  size_t first;  // its first entry row
  size_t end;    // past its last entry row
  size_t compact;
  uint64_t indented;
};

// Every container's block, found in one pass over the rows (the nodes
// themselves are not read).
std::vector<OldBlock> BlocksOf(const std::vector<Row>& kept) {
  std::vector<OldBlock> blocks;
  size_t compact = 0;
  uint64_t indented = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    const Row& row = kept[i];
    compact += row.compactLength;
    indented += row.indentedLength;
    if (row.Kind() == RowKind::Opening && RowDepth(row) == 1) {
      blocks.push_back(OldBlock{row.node, i + 1, i + 1, compact, indented});
    } else if (row.Kind() == RowKind::Entry && !blocks.empty() && blocks.back().end == i) {
      blocks.back().end = i + 1;
    }
  }
  return blocks;
}

// Builds a plan row by row, joining neighbours into one operation.
class PlanBuilder {
 public:
  PlanBuilder(RowPlan& plan, const std::vector<Row>& kept) : plan_(plan), kept_(kept) {}

  void Print(RowKind kind, const TiXmlNode& node) {
    if (!plan_.whole) {
      RowOperation* last = plan_.operations.empty() ? nullptr : &plan_.operations.back();
      if (last != nullptr && last->kind == RowOperation::Kind::Print) {
        ++last->count;
      } else {
        plan_.operations.push_back({RowOperation::Kind::Print, plan_.printed.size(), 1});
      }
    }
    plan_.printed.push_back(RowOf(kind, node));
  }

  // Reuses the last row i, at offsets compact and indented there. Rows next
  // to each other in the last table stand next to each other in the last
  // texts too.
  void Reuse(size_t i, size_t compact, uint64_t indented) {
    const Row& row = kept_[i];
    RowOperation* last = plan_.operations.empty() ? nullptr : &plan_.operations.back();
    if (last == nullptr || last->kind != RowOperation::Kind::Reuse ||
        last->first + last->count != i) {
      plan_.operations.push_back({RowOperation::Kind::Reuse, i, 0, compact, 0, indented, 0});
      last = &plan_.operations.back();
    }
    ++last->count;
    last->compactLength += row.compactLength;
    last->indentedLength += row.indentedLength;
  }

 private:
  RowPlan& plan_;
  const std::vector<Row>& kept_;
};

}  // namespace

RowPlan PlanRows(const TiXmlDocument& document, const xml::EditJournal* edits,
                 const std::vector<Row>& kept) {
  RowPlan plan;
  plan.whole = edits == nullptr || kept.empty();
  Reached reached;
  if (!plan.whole) {
    reached = WhatEditsReached(document, *edits);
    plan.whole = reached.rootLevelPlaced;
  }
  // Sorted by container, so that a store with many children of the root
  // finds each one's block without a walk of them all.
  std::vector<OldBlock> blocks = plan.whole ? std::vector<OldBlock>() : BlocksOf(kept);
  const auto byContainer = [](const OldBlock& block, const TiXmlNode* container) {
    return block.container < container;
  };
  std::sort(blocks.begin(), blocks.end(), [](const OldBlock& a, const OldBlock& b) {
    return a.container < b.container;
  });
  const auto blockOf = [&](const TiXmlNode* container) -> const OldBlock* {
    const auto found = std::lower_bound(blocks.begin(), blocks.end(), container, byContainer);
    return found != blocks.end() && found->container == container ? &*found : nullptr;
  };
  if (plan.whole) plan.printed.reserve(kept.size() + RowsReserved);

  PlanBuilder build(plan, kept);
  const auto printEntriesFrom = [&](const TiXmlNode* item) {
    for (; item != nullptr; item = item->NextSibling()) build.Print(RowKind::Entry, *item);
  };
  // The entries of container: reused where nothing touched them. A
  // container's children change only by removals and by nodes placed at its
  // end, so its entries are the last ones that are not gone, in their order,
  // followed by the new ones.
  const auto entries = [&](const TiXmlNode& container) {
    const OldBlock* block = plan.whole ? nullptr : blockOf(&container);
    if (block == nullptr || Contains(reached.placedContainers, &container)) {
      printEntriesFrom(container.FirstChild());
      return;
    }
    const bool changed = Contains(reached.changedContainers, &container);
    const TiXmlNode* lastStanding = nullptr;
    size_t compact = block->compact;
    uint64_t indented = block->indented;
    for (size_t i = block->first; i < block->end; ++i) {
      const Row& row = kept[i];
      if (!changed) {
        build.Reuse(i, compact, indented);
      } else if (!Contains(reached.gone, row.node)) {
        lastStanding = row.node;
        if (Contains(reached.changedEntries, row.node)) {
          build.Print(RowKind::Entry, *row.node);
        } else {
          build.Reuse(i, compact, indented);
        }
      }
      compact += row.compactLength;
      indented += row.indentedLength;
    }
    if (changed) {
      printEntriesFrom(lastStanding != nullptr ? lastStanding->NextSibling()
                                               : container.FirstChild());
    }
  };

  const TiXmlElement* root = document.RootElement();
  for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (node != root || !xml::PrintsChildrenOnLines(*root)) {
      build.Print(RowKind::Whole, *node);
      continue;
    }
    build.Print(RowKind::Opening, *root);
    for (const TiXmlNode* child = root->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
      const TiXmlElement* container = child->ToElement();
      if (container == nullptr || !xml::PrintsChildrenOnLines(*container)) {
        build.Print(RowKind::Whole, *child);
        continue;
      }
      build.Print(RowKind::Opening, *child);
      entries(*child);
      build.Print(RowKind::Closing, *child);
    }
    build.Print(RowKind::Closing, *root);
  }
  // A whole table grew by doubling; the one kept until the next publication
  // is cut to its rows.
  if (plan.whole && plan.printed.capacity() > plan.printed.size() + RowsReserved) {
    plan.printed.shrink_to_fit();
  }
  return plan;
}

}  // namespace ambrel
