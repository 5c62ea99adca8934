// The emulator's reasons through its command line: each refusal the module
// can make, of a delta or of a store file at Open, has a line of its own,
// worded from the module's own checks; Open's use of the backup and what it
// kept aside set exit status 3; verify judges a store file as Open would,
// touching nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "module/support/emulator_run.h"
#include "support/working_directory.h"

namespace ambrel {
namespace {

using test::Delta;
using test::Emulate;
using test::Emulated;
using test::Has;

// The tests append their options straight to this string, as in kModule + "--summary delta.xml",
// so whatever separates it from the first option must already be at its end.
const std::string kModule = test::ModuleInWork();

// A delta of one group with this name attribute's value.
std::string GroupNamed(const std::string& value) {
  // The value goes in unescaped, so a case can pass a broken reference or a raw byte. Delta's
  // opening tag takes 17 bytes, the Groups tag 20 and the text up to the opening quote 13, so the
  // value starts at byte 50, column 51. A longer wrapper or ID shifts the positions expected
  // below.
  return Delta("<Groups ID=\"720896\"><Group Name=\"" + value + "\" /></Groups>");
}

// Puts the content in as element text, where GroupNamed tests an attribute's value; the module's
// checks of text, comments and CDATA need this place. The content is unescaped and starts at byte
// 17 + 20 + 14 = 51, column 52.
std::string AlertHolding(const std::string& content) {
  return Delta("<Alerts ID=\"720896\"><Alert ID=\"7\">" + content + "</Alert></Alerts>");
}

// The first line of output that holds start, or "".
std::string LineWith(const std::string& output, const std::string& start) {
  // The match may lie in the middle of a line: what comes back starts at the match, not at the
  // line's beginning.
  const size_t at = output.find(start);
  // The empty string holds no reason, so a line missing from the output fails the caller's check
  // instead of throwing from substr.
  if (at == std::string::npos) return "";
  // On a last line without a newline, find gives npos and the count becomes huge; substr then
  // stops at the end of the output.
  return output.substr(at, output.find('\n', at) - at);
}

// The bytes are a whole input file and the reason a fragment expected in the reported line, so
// wording around it may change freely. The bytes are a std::string because one case holds a NUL,
// at which a C string would end.
struct ReasonCase {
  std::string bytes;
  std::string reason;
};

TEST(EmulatorReasonsTest, EachRefusedDeltaGetsItsOwnReason) {
  std::string deep;
  // Kalmo and Groups are levels 1 and 2, so the 99th F is level 101, the first one too deep. It
  // starts at byte 17 + 20 + 98 * 3 = 331, the position the case expects.
  for (int i = 0; i < 101; ++i) deep += "<F>";
  std::string attributes;
  // The names run from a0 to a100, all different, so that the count of 101 is what gets refused
  // and not a repeated attribute.
  for (int i = 0; i < 101; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
  // Positions count bytes from 0 but rows and columns from 1, so on a single row the column is the
  // byte plus 1. Some reasons point at the node, not at the bad byte: for "A\x01" that is the
  // Group tag at column 38, byte 17 + 20 = 37. With the 38-byte XML declaration in front, the bad
  // byte of "Caf\xE9" moves from 53 to 91.
  const ReasonCase cases[] = {
      {GroupNamed("&#0;"), "the character reference &#0; at row 1, column 51 (byte 50 of 75) "
                           "names U+0000, NUL"},
      {GroupNamed("&#;"), "the character reference &#; at row 1, column 51 (byte 50 of 74) names "
                          "U+0000, NUL"},
      {GroupNamed("&#x1;"), "&#x1; at row 1, column 51 (byte 50 of 76) names U+0001, a control "
                            "character XML forbids"},
      {GroupNamed("&#1;"), "&#1; at row 1, column 51 (byte 50 of 75) names U+0001, a control"},
      {GroupNamed("&#xD800;"), "&#xD800; at row 1, column 51 (byte 50 of 79) names U+D800, a "
                               "surrogate"},
      {GroupNamed("&#xFFFE;"), "&#xFFFE; at row 1, column 51 (byte 50 of 79) names U+FFFE, a "
                               "noncharacter"},
      {GroupNamed("&#x110000;"), "&#x110000; at row 1, column 51 (byte 50 of 81) names a "
                                 "character beyond U+10FFFF"},
      {GroupNamed("A\x01"), "a control character \"\\x01\" in the text or a value of the node at "
                            "row 1, column 38: printed, it becomes a character reference XML "
                            "forbids"},
      {GroupNamed("Caf\xE9"), "not UTF-8: the byte \"\\xE9\" at row 1, column 54 (byte 53 of 75) "
                              "begins no UTF-8 character"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + GroupNamed("Caf\xE9"),
       "not UTF-8: the byte \"\\xE9\" at row 1, column 92 (byte 91 of 113)"},
      {"this is plain text only\n", "not XML: no element or other node; the text begins with "
                                    "\"this is plain te\" at row 1, column 1 (byte 0 of 24)"},
      {" \n", "not XML: the text is empty or white space alone"},
      {Delta("<Groups ID=\"720896\">" + deep + "</Groups>"),
       "elements nest deeper than 100 levels (markup at row 1, column 332 (byte 331 of 357))"},
      {Delta("<Groups ID=\"720896\"><Group" + attributes + " /></Groups>"),
       "an element holds more than 100 attributes (markup at row 1, column 38 (byte 37 of"},
      {Delta("<Groups ID=\"720896\"><Group Name=\"A\"></Grup></Groups>"),
       "does not parse: Error reading end tag. at row 1, column 54"},
      {"<Kalmo Delta=\"1\"><Groups ID=\"720896\"><Group Name=\"A\">",
       "cut short: the text ends at row 1, column 54 (byte 53 of 53) before its markup is closed"},
      {Delta("<Groups ID=\"720896\"><?xml version='1\"0' ?></Groups>"),
       "a declaration's version, encoding or standalone holds a double quote or an & (\"1\"0\" at "
       "row 1, column 38)"},
      {AlertHolding("fish & chips"),
       "its indented print (as the store file holds it) loads back as other content, from the "
       "node \"fish  chips\" at row 1, column 52 on"},
      {AlertHolding("&#xFEFF;door"), "loads back as other content, from the node "
                                     "\"\\xEF\\xBB\\xBFdoor\" at row 1, column 52 on"},
      {Delta("<Groups ID=\"720896\" />") + " tail",
       "text outside any element at row 1, column 49: the library stopped reading at byte 48"},
      {"<!DOCTYPE Kalmo [<!ENTITY site \"Dock\">]>\n" + Delta("<Groups ID=\"720896\" />"),
       "the markup opened at row 1, column 1 (byte 0 of 88) holds the start of a tag before its "
       "\">\""},
      {"<!-- a " + Delta("<Groups ID=\"720896\" />") + "<!-- b -->",
       "the comment opened at row 1, column 1 holds the start of another comment: the library "
       "read everything up to byte 64 into it"},
      {"<![CDATA[ a " + Delta("<Groups ID=\"720896\" />]]>"),
       "the CDATA section opened at row 1, column 1 stands outside the root element, where XML "
       "allows none: the library read everything up to byte 54 into it"},
      {AlertHolding("<![CDATA[ a <![CDATA[ b ]]>"),
       "the CDATA section opened at row 1, column 52 holds the start of another CDATA section: "
       "the library read everything up to byte 78 into it"},
      {Delta("<SuspectTracking ID=\"720896\">=Entry ID=\"9\" Plate=\"ZZ\" /><Entry ID=\"10\" "
             "Plate=\"Q\" /></SuspectTracking>"),
       "text directly inside SuspectTracking at row 1, column 47: the module keeps no text "
       "there"},
  };
  // One directory serves all the cases: delta.xml is written anew for each, while anything else a
  // run leaves there is still present for the next.
  test::ScopedWorkingDirectory directory;
  for (const ReasonCase& c : cases) {
    test::WriteFile("delta.xml", c.bytes);
    const Emulated run = Emulate(kModule + "--summary delta.xml");
    EXPECT_EQ(1, run.status) << c.bytes << "\n" << run.output;
    // The reason must stand in the refusal's own line; the same words elsewhere in the output do
    // not count.
    EXPECT_TRUE(Has(LineWith(run.output, "  why: refused: "), c.reason)) << c.bytes << "\n"
                                                                         << run.output;
    // A refused delta must not be reported as a save that failed, which would send the reader
    // looking for a disk fault.
    EXPECT_FALSE(Has(run.output, "save failed")) << c.bytes << "\n" << run.output;
  }
}

// A store file kept aside at Open is named with why it did not load, and
// the run ends with status 3.
TEST(EmulatorReasonsTest, EachStoreFileKeptAsideGetsItsOwnReason) {
  // The declaration and its newline take 9 bytes and the tags on row 2 another 41, so the content
  // starts at byte 50, row 2, column 42. With "door" added and no end, the text stops at byte 54,
  // column 46.
  const std::string alert = "<?xml ?>\n<Kalmo><Alerts ID=\"720896\"><Alert ID=\"7\">";
  const std::string end = "</Alert></Alerts></Kalmo>\n";
  // "a\x1A" and "b" are separate literals because a hex escape would take the b as a further
  // digit. The NUL case passes its length, 11, since the constructor would otherwise stop at
  // offset 6. In the comment case substr(9) drops the declaration so that the comment can open
  // between it and the root: 9 + 7 + 41 + 4 + 26 + 10 gives the expected byte 97.
  const ReasonCase cases[] = {
      {alert + "door", "cut short: the text ends at row 2, column 46 (byte 54 of 54)"},
      {alert + "Caf\xE9" + end, "not UTF-8: the byte \"\\xE9\" at row 2, column 45 (byte 53 of 80)"},
      {alert + "a&#xD800;" + end, "the character reference &#xD800; at row 2, column 43 (byte 51 of 85)"},
      {alert + "a\x1A" "b" + end, "a control character \"\\x1A\" in the text or a value of the "
                                  "node at row 2, column 42"},
      {alert + "&#xFEFF;door" + end, "its indented print (as the store file holds it) loads back "
                                     "as other content, from the node \"\\xEF\\xBB\\xBFdoor\" at "
                                     "row 2, column 42 on"},
      {"<Kalmo Delta=\"\xC4\"><\xEF\xBB\xBFGroups ID=\"5\" /></Kalmo>",
       "loads back as other content, from the node \"\\xEF\\xBB\\xBFGroups\" at row 1, column 18"},
      {"<?xml version='\"1.0'?>\n<Kalmo />\n", "holds a double quote or an & (\"\"1.0\" at row 1, "
                                               "column 1)"},
      {std::string("<Kalmo\0 />\n", 11), "a NUL byte at offset 6 of 11"},
      {"plain words\n", "not XML: no element or other node; the text begins with \"plain words"},
      {"<?xml ?>\n<!-- a\n" + alert.substr(9) + "door" + end + "<!-- b -->\n",
       "the comment opened at row 2, column 1 holds the start of another comment: the library "
       "read everything up to byte 97 into it"},
      {"<?xml ?>\n<Kalmo><Alerts ID=\"720896\">\n    =Alert ID=\"7\" />\n</Alerts></Kalmo>\n",
       "text directly inside Alerts at row 3, column 5"},
  };
  for (const ReasonCase& c : cases) {
    // A directory per case: mkdir fails on an existing work, and a file kept aside by an earlier
    // case could affect the name the next one gets.
    test::ScopedWorkingDirectory directory;
    ASSERT_EQ(0, mkdir("work", 0777));
    test::WriteFile("work/ambrel.xml", c.bytes);
    const Emulated run = Emulate(kModule + "--summary");
    EXPECT_EQ(3, run.status) << run.output;
    // The size is part of the text searched for, so this also checks that the file kept aside is
    // reported at its full length, 54 bytes in the first case.
    const std::string line = LineWith(run.output, "  files: kept aside as ambrel.xml.unreadable (" +
                                                      std::to_string(c.bytes.size()) +
                                                      " bytes): ambrel.xml could not be loaded (");
    EXPECT_TRUE(Has(line, c.reason)) << run.output;
    // These cases write no backup, so Open has nothing to fall back on and must start a fresh
    // store.
    EXPECT_TRUE(Has(run.output, "why: no store file could be loaded: Open published the fresh"))
        << run.output;
  }
}

// Open's other outcomes: the backup loaded in place of a damaged or empty
// store file, a directory at the store's name, and a store that loads.
TEST(EmulatorReasonsTest, TellsTheBackupUsedAndAStoreNameThatIsNoFile) {
  // Also serves as the intact store of the last case, which shows that the same text loads without
  // a warning when it stands under the store's own name.
  const std::string backup = "<?xml ?><Kalmo><Groups ID=\"720896\"><Group Name=\"B\" /></Groups>"
                             "</Kalmo>";
  struct OpenCase {
    std::string store;  // "/" for a directory
    std::string line;
    int status;
  };
  // The first store is 7 + 8 = 15 bytes long, hence the cut at byte 15, column 16. The empty
  // string makes a file of no bytes, not a missing one. The directory gives status 1, not 3, as
  // Open itself answers -1 there.
  const OpenCase cases[] = {
      {"<Kalmo><Groups>",
       "why: ambrel.xml could not be loaded (cut short: the text ends at row 1, column 16 (byte "
       "15 of 15) before its markup is closed (the library: Error reading Element value.)); the "
       "backup ambrel.xml.bak was loaded in its place",
       3},
      {"", "why: ambrel.xml could not be loaded (it was empty); the backup ambrel.xml.bak was "
           "loaded in its place",
       3},
      {"/", "Open: result -1, registration 108 bytes, ambrel.xml is a directory, ", 1},
      {backup, "Open: result 0, registration 108 bytes, publication ", 0},
  };
  for (const OpenCase& c : cases) {
    test::ScopedWorkingDirectory directory;
    ASSERT_EQ(0, mkdir("work", 0777));
    // No backup is written here, so this case shows only how a directory at the store's name is
    // refused.
    if (c.store == "/") {
      ASSERT_EQ(0, mkdir("work/ambrel.xml", 0777));
    } else {
      test::WriteFile("work/ambrel.xml", c.store);
      test::WriteFile("work/ambrel.xml.bak", backup);
    }
    const Emulated run = Emulate(kModule + "--summary");
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_TRUE(Has(run.output, c.line)) << run.output;
    EXPECT_FALSE(Has(run.output, "save failed")) << run.output;
    // Checks both directions: status 3 must come with one of these texts, and statuses 0 and 1
    // with neither, so an intact store is not reported as replaced by its backup.
    EXPECT_EQ(c.status == 3, Has(run.output, "Group Name") || Has(run.output, "loaded in its"))
        << run.output;
  }
}

}  // namespace
}  // namespace ambrel
