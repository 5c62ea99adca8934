// The plan of a publication's rows: which rows of the last print it reuses
// and which it prints, for each kind of edit; and, carried out over the last
// texts, and by the kept texts, every plan gives the whole print of the
// document as it is now.
#include "store/publication/row_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/publication/kept_texts.h"
#include "store/publication/whole_print.h"
#include "store/row_checksum.h"
#include "xml/document.h"
#include "xml/edit_journal.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

// Rows of its print: 0 declaration, 1 root, 2 Groups, 3-4 its groups, 5
// </Groups>, 6 SuspectTracking, 7-9 its entries, 10 </SuspectTracking>, 11
// the empty Layouts, 12 </Kalmo>.
const char* const kStore =
    "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\"><Group Name=\"a\" /><Group Name=\"b\" />"
    "</Groups><SuspectTracking ID=\"720896\"><Entry ID=\"1\" /><Entry ID=\"2\" />"
    "<Entry ID=\"3\"><Note>n</Note></Entry></SuspectTracking><Layouts ID=\"720896\" /></Kalmo>";

TiXmlElement& Child(TiXmlNode& parent, const char* name, int index = 0) {
  TiXmlElement* child = parent.FirstChildElement(name);
  for (; index > 0; --index) child = child->NextSiblingElement(name);
  return *child;
}

TiXmlElement& Container(xml::Document& document, const char* name) {
  return Child(*document.RootElement(), name);
}

// The operations in short: "P3" prints three rows, "R7+2" reuses the last
// rows 7 and 8.
std::string Describe(const RowPlan& plan) {
  if (plan.whole) return "whole";
  std::string text;
  for (const RowOperation& operation : plan.operations) {
    if (!text.empty()) text += ' ';
    if (operation.kind == RowOperation::Kind::Print) {
      text += "P" + std::to_string(operation.count);
    } else {
      text += "R" + std::to_string(operation.first) + "+" + std::to_string(operation.count);
    }
  }
  return text;
}

// The kept texts of the last print take plan's change: until it is applied
// they are the last texts as they were; once it is, the compact text and
// the table are those of a whole print of document.
void CheckKeptTexts(const xml::Document& document, std::vector<Row> kept, RowPlan& plan,
                    const std::string& lastCompact) {
  KeptTexts texts;
  texts.compactForWholePrint().Append(lastCompact.data(), lastCompact.size());
  texts.TakeWhole(kept, true, 1);
  std::string printedCompact;
  ASSERT_TRUE(PrintCompactRows(plan.printed, printedCompact));
  // The checksums the writer records as it prints.
  for (Row& row : plan.printed) {
    std::string print;
    PrintRow(row, nullptr, &print);
    row.checksum = RowChecksum(print.data(), print.size());
  }
  KeptTexts::Change change = texts.PlanChange(plan);
  EXPECT_EQ(lastCompact, std::string(texts.compact().data(), texts.compact().size()));

  texts.Apply(change, plan, printedCompact, true, 2);
  EXPECT_EQ(xml::CompactText(document),
            std::string(texts.compact().data(), texts.compact().size()));
  std::string whole = xml::IndentedText(document);
  const std::vector<Row> expected = PrintLoadedStore(document, whole).rows;
  ASSERT_EQ(expected.size(), texts.rows().size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Row got = texts.rows()[i];
    const Row want = expected[i];
    const TiXmlNode* gotNode = got.node;
    const TiXmlNode* wantNode = want.node;
    EXPECT_EQ(wantNode, gotNode) << i;
    EXPECT_EQ(want.compactLength, got.compactLength) << i;
    EXPECT_EQ(want.indentedLength, got.indentedLength) << i;
    EXPECT_EQ(want.checksum, got.checksum) << i;
  }
  EXPECT_EQ(uint64_t{2}, texts.savedLength().value_or(0));
}

struct PlanCase {
  const char* name;
  std::function<void(xml::Document&, xml::EditJournal&)> edit;
  const char* plan;
};

TEST(RowPlanTest, ReusesExactlyTheRowsNoEditReachedAndGivesTheWholePrint) {
  const PlanCase cases[] = {
      {"no edit", [](xml::Document&, xml::EditJournal&) {}, "P3 R3+2 P2 R7+3 P3"},
      {"an entry's attribute",
       [](xml::Document& d, xml::EditJournal& e) {
         e.SetAttribute(Child(Container(d, "SuspectTracking"), "Entry", 1), "Note", "x");
       },
       "P3 R3+2 P2 R7+1 P1 R9+1 P3"},
      {"a node below an entry",
       [](xml::Document& d, xml::EditJournal& e) {
         TiXmlElement& entry = Child(Container(d, "SuspectTracking"), "Entry", 2);
         e.SetAttribute(Child(entry, "Note"), "Seen", "1");
       },
       "P3 R3+2 P2 R7+2 P4"},
      {"an entry removed",
       [](xml::Document& d, xml::EditJournal& e) {
         TiXmlElement& container = Container(d, "SuspectTracking");
         e.Remove(container, &Child(container, "Entry", 0));
       },
       "P3 R3+2 P2 R8+2 P3"},
      {"an entry appended",
       [](xml::Document& d, xml::EditJournal& e) {
         TiXmlElement* entry = new TiXmlElement("Entry");
         entry->SetAttribute("ID", "4");
         e.Append(Container(d, "SuspectTracking"), entry);
       },
       "P3 R3+2 P2 R7+3 P4"},
      {"the last entry removed and one appended",
       [](xml::Document& d, xml::EditJournal& e) {
         TiXmlElement& container = Container(d, "Groups");
         e.Remove(container, &Child(container, "Group", 1));
         TiXmlElement* group = new TiXmlElement("Group");
         group->SetAttribute("Name", "c");
         e.Append(container, group);
       },
       "P3 R3+1 P3 R7+3 P3"},
      {"a container's own attribute",
       [](xml::Document& d, xml::EditJournal& e) {
         e.SetAttribute(Container(d, "Groups"), "IsSupported", "1");
       },
       "P3 R3+2 P2 R7+3 P3"},
      {"a container appended",
       [](xml::Document& d, xml::EditJournal& e) {
         TiXmlElement* alerts = new TiXmlElement("Alerts");
         TiXmlElement* alert = new TiXmlElement("Alert");
         alert->SetAttribute("ID", "9");
         alerts->LinkEndChild(alert);
         e.Append(*d.RootElement(), alerts);
       },
       "P3 R3+2 P2 R7+3 P6"},
      {"the empty container given an entry",
       [](xml::Document& d, xml::EditJournal& e) {
         e.Append(Container(d, "Layouts"), new TiXmlElement("Layout"));
       },
       "P3 R3+2 P2 R7+3 P5"},
      {"a node at the root's level",
       [](xml::Document& d, xml::EditJournal& e) { e.Append(d, new TiXmlComment("c")); }, "whole"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    xml::Document document;
    document.Parse(kStore);
    ASSERT_FALSE(document.Error());
    const std::string lastCompact = xml::CompactText(document);
    const std::string loaded = xml::IndentedText(document);
    std::string text = loaded;
    const std::vector<Row> kept = PrintLoadedStore(document, text).rows;
    ASSERT_EQ(13u, kept.size());

    xml::EditJournal edits;
    c.edit(document, edits);
    RowPlan plan = PlanRows(document, &edits, kept);
    EXPECT_EQ(c.plan, Describe(plan));

    // Carried out: reused rows from the last texts at the plan's offsets,
    // printed ones from the document.
    std::string compact;
    std::string indented;
    size_t rows = 0;
    if (plan.whole) {
      for (const Row& row : plan.printed) PrintRow(row, &compact, &indented);
      rows = plan.printed.size();
    }
    for (const RowOperation& operation : plan.operations) {
      rows += operation.count;
      if (operation.kind == RowOperation::Kind::Reuse) {
        compact.append(lastCompact, operation.compactFrom, operation.compactLength);
        indented.append(loaded, static_cast<size_t>(operation.indentedFrom),
                        static_cast<size_t>(operation.indentedLength));
        continue;
      }
      for (size_t i = 0; i < operation.count; ++i) {
        PrintRow(plan.printed[operation.first + i], &compact, &indented);
      }
    }
    EXPECT_EQ(xml::CompactText(document), compact);
    EXPECT_EQ(xml::IndentedText(document), indented);
    EXPECT_EQ(PlanRows(document, nullptr, {}).printed.size(), rows);
    if (!plan.whole) CheckKeptTexts(document, kept, plan, lastCompact);
    edits.Undo();
  }
}

TEST(RowPlanTest, WithoutEditsOrAKeptTablePrintsEveryRow) {
  xml::Document document;
  document.Parse(kStore);
  std::string text = xml::IndentedText(document);
  const std::vector<Row> kept = PrintLoadedStore(document, text).rows;
  xml::EditJournal edits;
  const RowPlan unknown = PlanRows(document, nullptr, kept);
  const RowPlan nothingKept = PlanRows(document, &edits, {});
  for (const RowPlan* plan : {&unknown, &nothingKept}) {
    EXPECT_TRUE(plan->whole);
    EXPECT_TRUE(plan->operations.empty());
    ASSERT_EQ(kept.size(), plan->printed.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      // Copied out first: a packed row's fields are not aligned for a reference.
      const TiXmlNode* keptNode = kept[i].node;
      const TiXmlNode* printedNode = plan->printed[i].node;
      EXPECT_EQ(keptNode, printedNode) << i;
      EXPECT_EQ(kept[i].Kind(), plan->printed[i].Kind()) << i;
    }
  }
}

}  // namespace
}  // namespace ambrel
