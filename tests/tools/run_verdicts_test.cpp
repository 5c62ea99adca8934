#include "run_verdicts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_piece.h"

namespace ambrel::offline {
namespace {

const std::string Entry = "        <Group Name=\"Lobby\" />\n";
const std::string Unclosed = "        <Group Name=\"Lobby\">\n";
const std::string Deeper = "            <Group Name=\"Lobby\" />\n";

// Runs judged on threads ahead of the walk answer as the walk would judge
// them itself; a run named by another place, split or level is not answered.
TEST(RunVerdictsTest, AnswersOnlyTheRunsJudgedAndAsTheWalkJudges) {
  const std::string bytes = Entry + Entry + Unclosed + Entry + Deeper + Entry + Deeper;
  const size_t e = Entry.size();
  const size_t deeper = 2 * e + Unclosed.size() + e;
  const std::vector<EntryRun> runs = {
      {0, {e, e}, 2},                                // reads
      {2 * e, {Unclosed.size(), e}, 2},              // the first does not
      {deeper, {Deeper.size(), e}, 2},               // one at another level
      {deeper + Deeper.size() + e, {Deeper.size()}, 3},  // at its own level
  };
  const RunVerdicts verdicts(bytes, runs, 3);
  for (const EntryRun& run : runs) {
    size_t length = 0;
    for (const size_t size : run.sizes) length += size;
    bool allRead = false;
    ASSERT_TRUE(verdicts.Find(run, &allRead)) << run.begin;
    EXPECT_EQ(ElementPiecesRead(std::string_view(bytes).substr(run.begin, length), run.sizes,
                                run.level),
              allRead)
        << run.begin;
  }
  bool allRead = false;
  EXPECT_TRUE(verdicts.Find(runs[0], &allRead) && allRead);
  EXPECT_TRUE(verdicts.Find(runs[1], &allRead) && !allRead);
  for (const EntryRun& other : std::vector<EntryRun>{
           {0, {e}, 2}, {0, {e, e}, 3}, {e, {e}, 2}, {bytes.size(), {}, 2}}) {
    EXPECT_FALSE(verdicts.Find(other, &allRead)) << other.begin;
  }
}

TEST(RunVerdictsTest, NoRunsAndOneThreadAnswerNothingAndAll) {
  bool allRead = false;
  EXPECT_FALSE(RunVerdicts().Find({0, {Entry.size()}, 2}, &allRead));
  const RunVerdicts alone(Entry, {{0, {Entry.size()}, 2}}, 1);
  EXPECT_TRUE(alone.Find({0, {Entry.size()}, 2}, &allRead) && allRead);
}

}  // namespace
}  // namespace ambrel::offline
