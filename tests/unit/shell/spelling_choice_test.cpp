/*
 * Checks the small file that stores whether spelling is checked: where it lies, how it is read and
 * how it is replaced. Reading returns a plain yes or no and falls back to yes for whatever it
 * cannot use, so tests that must prove a value was really read store false. Writing reports
 * failure with a text.
 */
#include "shell/spelling_choice.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tamblin {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder; the application folder inside it is missing until plant or a
// write creates it.
class SpellingChoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "spelling-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "app.example.desktop" / "spelling.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string contents() const {
    std::ifstream in(file_);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void plant(const std::string& text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(SpellingChoiceTest, MissingOrDamagedFilesGiveTheDefaultAndStayAsTheyAre) {
  EXPECT_TRUE(read_spelling_choice(file_));
  EXPECT_FALSE(fs::exists(file_));
  // None of these holds a usable boolean under the expected name. Even "no" and 0 must not switch
  // checking off.
  const char* damaged[] = {"", "{", "[]", "null", "{\"spell_checking\": \"no\"}", "{\"spell_checking\": 0}",
                           "{\"other\": false}", "\xff\xfe"};
  for (const char* text : damaged) {
    plant(text);
    EXPECT_TRUE(read_spelling_choice(file_)) << text;
    EXPECT_EQ(contents(), text);
  }
  fs::remove(file_);
  fs::create_directories(file_);  // a folder in its place
  EXPECT_TRUE(read_spelling_choice(file_));
  // The empty path, which spelling_choice_file gives when it finds no base folder, also reads as
  // the default.
  EXPECT_TRUE(read_spelling_choice({}));
}

TEST_F(SpellingChoiceTest, AWrittenChoiceIsReadBackAndReplacesTheOldOneWhole) {
  ASSERT_TRUE(write_spelling_choice(file_, false));
  EXPECT_FALSE(read_spelling_choice(file_));
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Damage left by an earlier write must not prevent the next one or survive it.
  plant("{\"spell_checking\": false, \"damaged");
  ASSERT_TRUE(write_spelling_choice(file_, true));
  EXPECT_TRUE(read_spelling_choice(file_));
  ASSERT_TRUE(write_spelling_choice(file_, false));
  EXPECT_FALSE(read_spelling_choice(file_));
  // Nothing is left beside it.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(file_.parent_path())) entries += entry.exists();
  EXPECT_EQ(entries, 1);
}

TEST_F(SpellingChoiceTest, AFailedWriteSaysWhyAndLeavesTheOldChoice) {
  ASSERT_TRUE(write_spelling_choice(file_, false));
  if (geteuid() == 0) GTEST_SKIP() << "root writes in read-only folders";
  fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto written = write_spelling_choice(file_, true);
  // Undone before the assertions, so that TearDown can remove the folder even if one fails.
  fs::permissions(file_.parent_path(), fs::perms::owner_all);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot write in"), std::string::npos) << written.error();
  // An unreadable file would give true, so false proves that the old choice is still there.
  EXPECT_FALSE(read_spelling_choice(file_));
}

TEST(SpellingChoiceFile, FollowsTheBaseDirectorySpecification) {
  struct Case {
    const char* config;
    const char* home;
    const char* file;
  };
  // An empty or relative XDG_CONFIG_HOME counts as unset, and with no HOME either the path is
  // empty.
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/app.example.desktop/spelling.json"},
      {nullptr, "/home/u", "/home/u/.config/app.example.desktop/spelling.json"},
      {"relative/config", "/home/u", "/home/u/.config/app.example.desktop/spelling.json"},
      {"", "/home/u", "/home/u/.config/app.example.desktop/spelling.json"},
      {nullptr, nullptr, ""},
  };
  // The environment belongs to the whole process, so both values are copied before the loop
  // changes them and put back for later tests.
  std::string saved_config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
  for (const Case& c : cases) {
    c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(spelling_choice_file("app.example.desktop"), fs::path(c.file)) << (c.config ? c.config : "(unset)");
  }
  setenv("HOME", saved_home.c_str(), 1);
  // An empty saved value stands for unset or empty, which the cases above treat alike, so
  // unsetting serves both.
  saved_config.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

}  // namespace
}  // namespace tamblin
