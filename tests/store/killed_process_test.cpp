// A real process saving the store in a loop on real files, killed with
// SIGKILL at random moments, many times over: after each kill the next load
// must find one of the texts that process wrote (or the one before it),
// complete and byte for byte, and the store never goes back in time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/safe_file.h"
#include "store/support/store_texts.h"
#include "support/working_directory.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using test::kStore;

// The number-th text the saving process writes, in the indented form. Sizes
// range from a few dozen bytes to about 150 KB, so that kills land in every
// phase of a save: writing, flushing, swapping.
std::string StoreText(uint64_t number) {
  const std::string save = std::to_string(number);
  std::string text = "<?xml ?>\n<Kalmo Save=\"" + save + "\">\n";
  const uint64_t entries = 1 + (number * 7919) % 4000;
  for (uint64_t i = 0; i < entries; ++i) {
    text += "    <Entry ID=\"" + std::to_string(i) + "\" Save=\"" + save + "\" />\n";
  }
  return text + "</Kalmo>\n";
}

// The body of the child process: tells the parent through ready that it
// runs, then saves StoreText(first), (first + 1), ... until it is killed.
[[noreturn]] void SaveUntilKilled(uint64_t first, int ready) {
  const char running = 1;
  if (write(ready, &running, 1) != 1) _exit(1);
  Status failure;
  for (uint64_t number = first;; ++number)
    test::SaveText(PlatformFileSystem(), StoreText(number), kStore.c_str(), failure);
}

// How long one save of the largest text takes here, in microseconds: kills
// are spread over a few saves' time, whatever the speed of the disk and of
// the build. The median of several saves, so that one slow flush (the disk
// busy with another process's writeback) does not stretch every round.
int MicrosecondsPerLargeSave() {
  constexpr int kSaves = 7;
  const std::string largest = StoreText(1);  // 3920 entries, close to the most
  std::vector<int64_t> times;
  for (int i = 0; i < kSaves; ++i) {
    Status failure;
    const auto start = std::chrono::steady_clock::now();
    test::SaveText(PlatformFileSystem(), largest, kStore.c_str(), failure);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  }
  std::nth_element(times.begin(), times.begin() + kSaves / 2, times.end());
  return std::max(1, static_cast<int>(times[kSaves / 2]));
}

TEST(KilledProcessTest, EveryLoadAfterAKillFindsACompleteTextTheProcessWrote) {
  constexpr int kRounds = 200;
  constexpr uint64_t kNumbersPerRound = 1000000;
  constexpr unsigned kSeed = 20060800;
  test::ScopedWorkingDirectory directory;
  const int saveMicroseconds = MicrosecondsPerLargeSave();
  Status failure;
  ASSERT_TRUE(test::SaveText(PlatformFileSystem(), StoreText(0), kStore.c_str(), failure));

  std::mt19937 random(kSeed);
  // Within the first save, the first few, or almost at once.
  std::uniform_int_distribution<int> delayMicroseconds(0, 3 * saveMicroseconds);
  std::bernoulli_distribution killEarly(0.2);
  uint64_t lastLoaded = 0;
  int roundsWithNewText = 0;
  int killsDuringASave = 0;  // a pending file was left
  int killsDuringASwap = 0;  // a backup was left
  for (int round = 1; round <= kRounds; ++round) {
    const uint64_t first = static_cast<uint64_t>(round) * kNumbersPerRound;
    const int delay =
        killEarly(random) ? delayMicroseconds(random) / 100 : delayMicroseconds(random);
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) SaveUntilKilled(first, ready[1]);
    close(ready[1]);
    char running = 0;
    const ssize_t heard = read(ready[0], &running, 1);
    close(ready[0]);
    usleep(static_cast<useconds_t>(delay));
    ASSERT_EQ(0, kill(child, SIGKILL));
    ASSERT_EQ(1, heard) << "round " << round << ": the saving process did not start";
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the saving process ended by itself";

    if (test::FileExists(test::kPending)) ++killsDuringASave;
    if (test::FileExists(test::kBackup)) ++killsDuringASwap;
    const std::string where = "round " + std::to_string(round) + " (seed " + std::to_string(kSeed) +
                              ", killed after " + std::to_string(delay) + " us)";
    xml::Document document;
    ASSERT_TRUE(test::LoadStore(PlatformFileSystem(), document, kStore.c_str()))
        << where << ": nothing loads";
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(nullptr, root) << where;
    const char* save = root->Attribute("Save");
    ASSERT_NE(nullptr, save) << where;
    const uint64_t number = std::stoull(save);
    EXPECT_TRUE(number == lastLoaded || (number >= first && number < first + kNumbersPerRound))
        << where << ": loaded text " << number << ", before it " << lastLoaded;
    const std::string expected = StoreText(number);
    EXPECT_EQ(expected, xml::IndentedText(document)) << where << ": text " << number;
    EXPECT_EQ(expected, test::ReadFile(kStore)) << where << ": store file of text " << number;
    if (number != lastLoaded) ++roundsWithNewText;
    lastLoaded = number;
  }
  // Some kills must have landed inside saves and some saves must have
  // completed between them, or the test would have shown nothing.
  RecordProperty("MicrosecondsPerLargeSave", saveMicroseconds);
  RecordProperty("KillsDuringASave", killsDuringASave);
  RecordProperty("KillsDuringASwap", killsDuringASwap);
  RecordProperty("RoundsWithNewText", roundsWithNewText);
  EXPECT_GT(killsDuringASave, 0);
  EXPECT_GT(roundsWithNewText, 0);
}

}  // namespace
}  // namespace ambrel
