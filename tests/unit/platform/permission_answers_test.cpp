/*
 * Checks that a user's permission answers survive in a JSON file whatever that file held before.
 * An answer is looked up by site and permission, and remembering one reads the file, adds to it
 * and replaces it while a lock file sits beside it. A file that can't be used as a whole is
 * renamed and kept. The last two tests check the helpers for moving files aside and for atomic
 * writes directly.
 */
#include "platform/permission_answers.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "platform/json_object_file.hpp"
#include "scratch_folder.hpp"

namespace tamblin::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::read_text;
using testing::write_text;

const std::string kSite = "https://tamblin.app";
const std::string kOther = "https://www.tamblin.app";

// Finds the files by their name prefix. A directory iterator gives no fixed order, so callers
// check the count before they use an element.
std::vector<fs::path> damaged_copies(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("permissions.json.damaged-")) found.push_back(entry.path());
  return found;
}

TEST(PermissionAnswers, OnlyBooleansUnderAnObjectAreAnswers) {
  struct Case {
    const char* stored;
    std::optional<bool> answer;
  } cases[] = {
      {R"({"https://tamblin.app": {"notifications": true}})", true},
      {R"({"https://tamblin.app": {"notifications": false}})", false},
      {R"({"https://tamblin.app": {"notifications": "yes"}})", std::nullopt},
      {R"({"https://tamblin.app": "yes"})", std::nullopt},
      {R"({"https://tamblin.app": ["notifications"]})", std::nullopt},
      {R"({"https://tamblin.app": null})", std::nullopt},
      {R"([{"https://tamblin.app": {"notifications": true}}])", std::nullopt},
      {R"({"https://tamblin.app": {"camera": true}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // No answer is different from false: std::nullopt means the user has not decided, so a damaged
    // value must not turn into a refusal.
    EXPECT_EQ(stored_answer(nlohmann::json::parse(c.stored), kSite, "notifications"), c.answer);
  }
}

// Every kind of file a user may find there: each answer is kept, nothing
// crashes, and a file that is not an object is moved aside whole.
TEST(PermissionAnswers, AnswersSurviveWhateverTheFileHeld) {
  // Well-formed JSON of a little over 2 MiB, so its size alone is the reason to move it aside.
  std::string huge = R"({"padding": ")" + std::string(2 * 1024 * 1024, 'x') + "\"}";
  struct Case {
    const char* name;
    std::string stored;  // empty: no file
    // True when the top level is no readable object. A bad entry inside a good object leaves the
    // file in place, and the other site's answer with it.
    bool moved_aside;
    bool other_site_kept;
  } cases[] = {
      {"no file", "", false, false},
      {"well formed", R"({"https://www.tamblin.app": {"camera": true}})", false, true},
      {"an entry that is not an object",
       R"({"https://tamblin.app": "yes", "https://www.tamblin.app": {"camera": true}})", false, true},
      {"an entry's answer that is not a boolean",
       R"({"https://tamblin.app": {"notifications": 1}, "https://www.tamblin.app": {"camera": true}})", false,
       true},
      {"an array at the top", R"([{"https://www.tamblin.app": {"camera": true}}])", true, false},
      {"a string at the top", R"("https://tamblin.app")", true, false},
      {"truncated", R"({"https://www.tamblin.app": {"camera": tr)", true, false},
      {"empty", " ", true, false},
      {"not text", std::string("\0\xFF\xFE{", 4), true, false},
      {"larger than the cap", huge, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    fs::path file = scratch / "permissions.json";
    // An empty string means no file here, which is why the case named "empty" stores a single
    // space.
    if (!c.stored.empty()) write_text(file, c.stored);
    PermissionAnswers answers(file);
    EXPECT_EQ(answers.answer(kSite, "notifications"), std::nullopt);
    auto kept = answers.remember(kSite, "notifications", true);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(answers.answer(kSite, "notifications"), true);
    // A new run reads it back from the file.
    EXPECT_EQ(PermissionAnswers(file).answer(kSite, "notifications"), true);
    EXPECT_EQ(PermissionAnswers(file).answer(kOther, "camera"), c.other_site_kept ? std::optional(true) : std::nullopt);
    auto damaged = damaged_copies(scratch.path());
    ASSERT_EQ(damaged.size(), c.moved_aside ? 1u : 0u);
    if (c.moved_aside) {
      // On success remember() also gives the path of the file it moved aside, if there was one, so
      // the caller can tell the user where the old content went.
      EXPECT_EQ(kept->value_or(fs::path()), damaged[0]);
      EXPECT_EQ(read_text(damaged[0]), c.stored);
    }
    // Only the file, its lock and what was moved aside: no temporary left.
    EXPECT_EQ(testing::entries_in(scratch.path()), 2u + damaged.size());
  }
}

TEST(PermissionAnswers, AFailedWriteLeavesTheFileAsItWas) {
  ScratchFolder scratch;
  fs::path file = scratch / "permissions.json";
  std::string stored = R"({"https://www.tamblin.app": {"camera": true}})";
  write_text(file, stored);
  // Writes beyond a few bytes fail, as on a full disk.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG instead, the "File too large" looked for below.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered, since a process may raise that again up to the hard limit
  // without privileges.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  PermissionAnswers answers(file);
  auto kept = answers.remember(kSite, "notifications", false);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);
  // Asserted only after the limit and the handler are back. A failed ASSERT leaves the function at
  // once, and both settings hold for the whole process, so later tests would inherit them.
  ASSERT_FALSE(kept);
  EXPECT_NE(kept.error().find("File too large"), std::string::npos) << kept.error();
  EXPECT_EQ(read_text(file), stored);
  EXPECT_EQ(testing::entries_in(scratch.path()), 2u);  // the file and its lock
  // Not asked again in this run.
  EXPECT_EQ(answers.answer(kSite, "notifications"), false);
}

TEST(PermissionAnswers, AnswersGivenAtOnceInTwoInstancesAllStay) {
  ScratchFolder scratch;
  fs::path file = scratch / "permissions.json";
  constexpr int kEach = 40;
  auto answer_many = [&](const std::string& prefix) {
    // The two instances know nothing of each other's answers. Each remember() must therefore add
    // to what the file holds at that moment. Writing back only its own view would erase the other
    // thread's entries.
    PermissionAnswers answers(file);  // an instance of its own
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(answers.remember(prefix + std::to_string(i), "camera", true));
  };
  std::thread first(answer_many, "https://a"), second(answer_many, "https://b");
  first.join();
  second.join();
  // Created after both joins, so it reads the finished file with all 80 answers.
  PermissionAnswers later(file);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(later.answer("https://a" + std::to_string(i), "camera"), true) << i;
    EXPECT_EQ(later.answer("https://b" + std::to_string(i), "camera"), true) << i;
  }
}

TEST(PermissionAnswers, ALinkPlantedAtTheFileIsNotFollowed) {
  ScratchFolder scratch;
  fs::path file = scratch / "permissions.json";
  fs::path elsewhere = scratch / "elsewhere.json";
  write_text(elsewhere, R"({"https://tamblin.app": {"notifications": true}})");
  // If the link were followed, the answer would be true and the write would change elsewhere.json.
  // Instead nothing is read, remember() reports a failure and the target keeps its text.
  fs::create_symlink(elsewhere, file);
  PermissionAnswers answers(file);
  EXPECT_EQ(answers.answer(kSite, "notifications"), std::nullopt);
  EXPECT_FALSE(answers.remember(kSite, "notifications", false));
  EXPECT_EQ(read_text(elsewhere), R"({"https://tamblin.app": {"notifications": true}})");
}

TEST(AtomicFile, DamagedFilesMovedAsideInTheSameSecondKeepEachOther) {
  ScratchFolder scratch;
  fs::path file = scratch / "settings.json";
  // A fixed time, 2027-01-15 08:00:00 UTC, so the names can be compared exactly. The second move
  // finds its name taken and adds "-1", where a plain rename would replace the first copy.
  std::time_t now = 1'800'000'000;
  write_text(file, "first");
  auto first = move_aside_damaged(file, now);
  write_text(file, "second");
  auto second = move_aside_damaged(file, now);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->filename(), "settings.json.damaged-20270115T080000Z");
  EXPECT_EQ(second->filename(), "settings.json.damaged-20270115T080000Z-1");
  EXPECT_EQ(read_text(*first), "first");
  EXPECT_EQ(read_text(*second), "second");
  EXPECT_FALSE(fs::exists(file));
}

TEST(AtomicFile, WritesTheWholeFileForTheUserAlone) {
  ScratchFolder scratch;
  fs::path file = scratch / "settings.json";
  write_text(file, "old");
  ASSERT_TRUE(write_file_atomically(file, "new and longer"));
  EXPECT_EQ(read_text(file), "new and longer");
  // Exactly read and write for the owner, with no bits for the group or others.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testing::entries_in(scratch.path()), 1u);
  // The file has 14 bytes and the cap is 5. Too large is a state of a successful read, not an
  // error, so the caller can tell it from a failing disk.
  auto read = read_small_file(file, 5);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->state, SmallFile::State::too_large);
}

}  // namespace
}  // namespace tamblin::platform
