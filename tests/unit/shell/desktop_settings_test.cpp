/*
 * Checks where the settings file lies, which shortcuts are valid, and how the settings record is
 * read and written on a real disk. Reading hands back usable settings together with a list of
 * problems, so damage shows up as defaults plus a message. Writing reports failure as an error
 * text instead. The file tests share a fixture that gives each of them its own temporary folder.
 */
#include "shell/desktop_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tamblin {
namespace {

namespace fs = std::filesystem;

// The application folder inside folder_ is not created here, so a test that writes first also
// checks that writing creates it. Tests that need a file beforehand call plant.
class DesktopSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern must be a mutable string and
    // folder_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "app.tamblin.desktop" / "settings.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Truncates any earlier file, so one test can plant several texts in turn. The mode is set by
  // chmod after writing, because the mode at creation depends on the umask and an existing file
  // would keep its old one.
  void plant(const std::string& text, mode_t mode = 0600) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
    ::chmod(file_.c_str(), mode);
  }
  std::string on_disk() const {
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  fs::path file_;
};

TEST(DesktopSettingsPath, FollowsXdgConfigHomeElseHome) {
  EXPECT_EQ(desktop_settings_path("app.tamblin.desktop", "/x/config", "/home/u"),
            fs::path("/x/config/app.tamblin.desktop/settings.json"));
  EXPECT_EQ(desktop_settings_path("app.tamblin.desktop", nullptr, "/home/u"),
            fs::path("/home/u/.config/app.tamblin.desktop/settings.json"));
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  EXPECT_EQ(desktop_settings_path("app.tamblin.desktop", "relative", "/home/u"),
            fs::path("/home/u/.config/app.tamblin.desktop/settings.json"));
  // With neither variable there is no place for the file, which is reported as an empty path.
  EXPECT_EQ(desktop_settings_path("app.tamblin.desktop", nullptr, nullptr), fs::path());
}

TEST(DesktopSettingsShortcut, NamesModifiersAndOneKey) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A valid text has at least one modifier and then a key: "Space" lacks the modifier, "Ctrl+Alt"
  // the key, and "Hyper" is no accepted modifier. "Alt+space" shows that a lower-case key name
  // passes.
  const Case cases[] = {
      {"Ctrl+Alt+Space", true}, {"Super+K", true},     {"Ctrl+Shift+F1", true}, {"Alt+space", true},
      {"Space", false},         {"Ctrl+", false},      {"Ctrl+Alt", false},     {"Hyper+K", false},
      {"Ctrl+Alt+Spa ce", false}, {"Ctrl++", false},   {"", false},             {"Ctrl+<Alt>x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_shortcut(c.text), c.valid) << c.text;
}

TEST_F(DesktopSettingsFile, MissingFileGivesTheDefaultsQuietly) {
  LoadedSettings loaded = read_desktop_settings(file_);
  EXPECT_EQ(loaded.settings, DesktopSettings{});
  EXPECT_TRUE(loaded.problems.empty());
  // The comparison with DesktopSettings{} would hold for whatever defaults the type has, so the
  // values themselves are pinned here.
  EXPECT_EQ(loaded.settings.quick_ask_shortcut, "Ctrl+Alt+Space");
  EXPECT_FALSE(loaded.settings.keep_running);
  EXPECT_FALSE(loaded.settings.start_at_login);
  EXPECT_TRUE(loaded.settings.spell_checking);
}

TEST_F(DesktopSettingsFile, WrittenRecordReadsBackWithOwnerOnlyModes) {
  DesktopSettings wanted{
      .quick_ask_shortcut = "Super+K", .keep_running = true, .start_at_login = true, .spell_checking = false};
  ASSERT_TRUE(write_desktop_settings(file_, wanted));
  LoadedSettings loaded = read_desktop_settings(file_);
  EXPECT_EQ(loaded.settings, wanted);
  EXPECT_TRUE(loaded.problems.empty());
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Written again: replaced whole, and no temporary file stays behind.
  wanted.keep_running = false;
  ASSERT_TRUE(write_desktop_settings(file_, wanted));
  EXPECT_EQ(read_desktop_settings(file_).settings, wanted);
  // Counts the folder's entries: the settings file alone gives 1, a leftover temporary file would
  // give 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DesktopSettingsFile, DamagedFileGivesDefaultsAProblemAndStaysAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    mode_t mode;
    DesktopSettings expected;
  };
  const DesktopSettings defaults;
  // A file that is unusable as a whole gives all defaults, while a bad field costs only itself:
  // "yes" for keep_running is dropped, yet start_at_login stays true. The oversized text is 70 *
  // 1024 + 2 = 71682 bytes of otherwise valid JSON, so its size alone is the cause.
  const Case cases[] = {
      {"not JSON", "{\"keep_running\": tru", 0600, defaults},
      {"an array", "[true]", 0600, defaults},
      {"empty", "", 0600, defaults},
      {"writable by others", R"({"keep_running": true})", 0622, defaults},
      {"too large", std::string(70 * 1024, ' ') + "{}", 0600, defaults},
      {"a field of the wrong type", R"({"keep_running": "yes", "start_at_login": true})", 0600,
       DesktopSettings{.start_at_login = true}},
      {"a shortcut that is not one", R"({"quick_ask_shortcut": "Space", "keep_running": true})", 0600,
       DesktopSettings{.keep_running = true}},
      {"spell-checking that is not a yes or no", R"({"spell_checking": 0, "keep_running": true})", 0600,
       DesktopSettings{.keep_running = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.text, c.mode);
    LoadedSettings loaded = read_desktop_settings(file_);
    EXPECT_EQ(loaded.settings, c.expected);
    EXPECT_EQ(loaded.problems.size(), 1u);
    EXPECT_EQ(on_disk(), c.text);
  }
}

TEST_F(DesktopSettingsFile, AFailedWriteSaysWhyAndLeavesTheOldRecord) {
  // Differs from the defaults that the failing write carries, so the final read can tell the old
  // record from the new one.
  const DesktopSettings old{.spell_checking = false};
  ASSERT_TRUE(write_desktop_settings(file_, old));
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in read-only folders";
  // Without write permission on the folder no file can be created or renamed in it, while the old
  // record stays readable.
  fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto written = write_desktop_settings(file_, DesktopSettings{});
  // Restored before the assertions, since a failed one leaves the test and TearDown must still be
  // able to empty the folder.
  fs::permissions(file_.parent_path(), fs::perms::owner_all);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot write the settings"), std::string::npos) << written.error();
  EXPECT_EQ(read_desktop_settings(file_).settings, old);
}

// The empty shortcut is read without a problem although is_valid_shortcut refuses an empty text,
// so the reader has to treat it apart.
TEST_F(DesktopSettingsFile, UnknownFieldsAndAnEmptyShortcutAreAccepted) {
  plant(R"({"quick_ask_shortcut": "", "keep_running": true, "from_a_later_release": 3})");
  LoadedSettings loaded = read_desktop_settings(file_);
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_EQ(loaded.settings.quick_ask_shortcut, "");
  EXPECT_TRUE(loaded.settings.keep_running);
}

TEST_F(DesktopSettingsFile, PlantedLinkIsNotFollowed) {
  // Someone who can write the folder links the settings to a file of theirs.
  fs::create_directories(file_.parent_path());
  const fs::path elsewhere = folder_ / "elsewhere.json";
  // The target holds valid settings, so following the link would give keep_running = true and no
  // problem.
  std::ofstream(elsewhere) << R"({"keep_running": true})";
  fs::create_symlink(elsewhere, file_);
  LoadedSettings loaded = read_desktop_settings(file_);
  EXPECT_EQ(loaded.settings, DesktopSettings{});
  EXPECT_EQ(loaded.problems.size(), 1u);
}

TEST_F(DesktopSettingsFile, AnotherUsersFileIsNotBelieved) {
  plant(R"({"keep_running": true})");
  if (::geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
  // Root can read the file whatever its owner or mode, so only an ownership check can cause the
  // refusal.
  ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
  LoadedSettings loaded = read_desktop_settings(file_);
  EXPECT_EQ(loaded.settings, DesktopSettings{});
  ASSERT_EQ(loaded.problems.size(), 1u);
  EXPECT_EQ(loaded.problems[0], "belongs to another user; using the defaults");
}

TEST_F(DesktopSettingsFile, FolderThatCannotBeMadeIsAnError) {
  // A file where the folder should be.
  std::ofstream(folder_ / "app.tamblin.desktop") << "not a folder";
  auto written = write_desktop_settings(file_, DesktopSettings{});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot make"), std::string::npos);
}

}  // namespace
}  // namespace tamblin
