/*
 * Checks how an update client finds the installation it may replace, and when it declines. The
 * tests go from the pieces to the whole: the bundle derived from an executable's path, the marker
 * files that decide whether a folder may be replaced, the refusal of symbolic links, and finally
 * build_update_client, which joins these with settings and identity. Failures travel as
 * std::expected errors, and the tests compare their texts because which reason is reported matters
 * as much as the refusal.
 */
#include "updater/update_client.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.hpp"
#include "test_support.hpp"
#include "updater/app_folder.hpp"
#include "updater/executable_path.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

UpdaterSettings settings_with(std::vector<std::string> endpoints) {
  UpdaterSettings settings;
  // The key is just a word. Building a client succeeds with it, so the key's form is not checked
  // at that stage.
  settings.endpoints = std::move(endpoints);
  settings.pubkey = "key";
  return settings;
}

TEST(InstalledBundle, FollowsTheContentsMacOSRule) {
  const std::string no_path(kNoBundlePathMessage);
  // Normally the answer is the executable's own folder. If that folder's path contains
  // `Contents/MacOS`, it is two levels further up, so `/Applications/Tamblin.app/Contents/MacOS`
  // gives `/Applications/Tamblin.app`. A relative path that leaves nothing over, or one without a
  // file name, is an error.
  const struct {
    fs::path executable;
    std::expected<fs::path, std::string> bundle;
  } cases[] = {
      {"/Applications/Tamblin.app/Contents/MacOS/tamblin", fs::path("/Applications/Tamblin.app")},
      {"/opt/tamblin/bin/tamblin", fs::path("/opt/tamblin/bin")},
      {"/tamblin", fs::path("/")},
      {"/Contents/MacOS/tamblin", fs::path("/")},
      {"/srv/Contents/MacOSX/tamblin", fs::path("/srv")},  // the rule looks for the text anywhere
      {"Contents/MacOS/tamblin", std::unexpected(no_path)},
      {"tamblin", std::unexpected(no_path)},
      {"/", std::unexpected(no_path)},
  };
  // Comparing two std::expected objects covers both outcomes: equal values, or equal error texts.
  for (const auto& c : cases) EXPECT_EQ(macos_bundle_for(c.executable), c.bundle) << c.executable;
}

// On Linux only a folder carrying the marker with this application's id is
// replaced; a binary anywhere else is left to whatever installed it.
TEST(InstalledBundle, OnLinuxOnlyAMarkedAppFolderIsReplaced) {
  testing::ScratchDirectory scratch;
  const std::string id(testing::kAppId), refused(kNotAnAppFolderMessage);
  // The name serves both as the folder's name and as the label in failures. prepare runs once the
  // folder exists and puts the marker under test into it.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool accepted;
  } cases[] = {
      {"marked", [&](const fs::path& f) { testing::write_file(f / ".tamblin-app", id + "\n"); }, true},
      {"marked without line end", [&](const fs::path& f) { testing::write_file(f / ".tamblin-app", id); }, true},
      {"bin folder", [](const fs::path&) {}, false},
      {"other application", [](const fs::path& f) { testing::write_file(f / ".tamblin-app", "org.other\n"); }, false},
      {"id later in the file", [&](const fs::path& f) { testing::write_file(f / ".tamblin-app", "x\n" + id); }, false},
      {"marker is a folder", [](const fs::path& f) { fs::create_directory(f / ".tamblin-app"); }, false},
      {"marker is a link",
       [&](const fs::path& f) {
         // The link leads to a regular file with the right id, so the refusal can only be due to
         // the marker being a link.
         testing::write_file(f / "elsewhere", id);
         fs::create_symlink(f / "elsewhere", f / ".tamblin-app");
       },
       false},
  };
  for (const auto& c : cases) {
    const fs::path folder = scratch.path() / c.name;
    fs::create_directories(folder);
    c.prepare(folder);
    // The executable itself is never created: the decision rests on its folder and the marker
    // there.
    const auto found = app_folder_for(folder / "tamblin", id);
    if (c.accepted)
      EXPECT_EQ(found, folder) << c.name;
    else
      EXPECT_EQ(found, std::unexpected(refused)) << c.name;
  }
  // A bare file name has no folder to look in, which gives the missing-path message, not the one
  // about a missing marker.
  EXPECT_EQ(app_folder_for("tamblin", id), std::unexpected(std::string(kNoBundlePathMessage)));
}

// A copy a system package installed says so: its updates come from the
// package manager. The app folder's own marker still wins.
TEST(InstalledBundle, APackagedCopyNamesThePackageManager) {
  testing::ScratchDirectory scratch;
  const std::string id(testing::kAppId);
  // Two refusals to tell apart: the first points to the package manager, the second is the answer
  // for a folder without any valid marker.
  const auto packaged = std::unexpected(std::string(kPackagedCopyMessage));
  const auto plain = std::unexpected(std::string(kNotAnAppFolderMessage));
  // A package marker counts only as a regular file with this application's id. With another id, as
  // a folder or as a link it is treated as if it were absent, giving the plain refusal.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::expected<bool, std::string> answer;  // true: the folder is accepted
  } cases[] = {
      {"package marker", [&](const fs::path& f) { testing::write_file(f / "installed-by-package", id + "\n"); },
       packaged},
      {"package marker of another application",
       [](const fs::path& f) { testing::write_file(f / "installed-by-package", "org.other\n"); }, plain},
      {"package marker is a folder", [](const fs::path& f) { fs::create_directory(f / "installed-by-package"); },
       plain},
      {"package marker is a link",
       [&](const fs::path& f) {
         // As with the app marker, the content is right and only the link makes it invalid.
         testing::write_file(f / "elsewhere", id);
         fs::create_symlink(f / "elsewhere", f / "installed-by-package");
       },
       plain},
      {"both markers",
       [&](const fs::path& f) {
         // Both markers are valid here, so the result shows which one takes precedence.
         testing::write_file(f / "installed-by-package", id + "\n");
         testing::write_file(f / ".tamblin-app", id + "\n");
       },
       true},
  };
  for (const auto& c : cases) {
    const fs::path folder = scratch.path() / c.name;
    fs::create_directories(folder);
    c.prepare(folder);
    const auto found = app_folder_for(folder / "tamblin", id);
    // Tests whether the case holds a value at all, not whether the bool is true; an error in its
    // place is the expected refusal text.
    if (c.answer)
      EXPECT_EQ(found, folder) << c.name;
    else
      EXPECT_EQ(found, std::unexpected(c.answer.error())) << c.name;
  }
}

// A link is refused wherever it stands on the path, as a folder in the middle or as the executable
// itself.
TEST(InstalledBundle, SymbolicLinksOnThePathAreRefused) {
  testing::ScratchDirectory scratch;
  const fs::path real = scratch.path() / "Real.app" / "Contents" / "MacOS";
  fs::create_directories(real);
  testing::write_file(real / "tamblin", "");
  fs::create_directory_symlink(scratch.path() / "Real.app", scratch.path() / "Link.app");
  fs::create_symlink(real / "tamblin", real / "tamblin-link");

  EXPECT_EQ(refuse_symbolic_links(real / "tamblin"), fs::canonical(real / "tamblin"));
  // `link` is the component the error has to name. For the first path that is the folder
  // `Link.app`, not the executable at its end.
  const struct {
    fs::path reported, link;
  } refused[] = {
      {scratch.path() / "Link.app" / "Contents" / "MacOS" / "tamblin", scratch.path() / "Link.app"},
      {real / "tamblin-link", real / "tamblin-link"},
  };
  for (const auto& c : refused) {
    const auto result = refuse_symbolic_links(c.reported);
    ASSERT_FALSE(result) << c.reported;
    EXPECT_NE(result.error().find("symbolic link `" + c.link.string() + "`"), std::string::npos) << result.error();
  }
  // A path that does not exist is an error as well, not a path free of links.
  EXPECT_FALSE(refuse_symbolic_links(scratch.path() / "missing"));
}

TEST(InstalledBundle, RunningTestExecutableIsAccepted) {
  const auto& path = running_executable_path();
  ASSERT_TRUE(path) << path.error();
  // Ties the test to the name of its own binary: renaming the test program means changing this
  // text.
  EXPECT_EQ(path->filename(), "updater_tests");
}

// Dereferencing the parse result is fine only because the version is a valid literal. app_id must
// equal the id written into the marker file, or the folder is refused.
BuildIdentity test_identity() {
  return {.current_version = *parse_semver("1.1.1"),
          .target = "linux",
          .arch = "x86_64",
          .bundle_type = "app",
          .app_id = std::string(testing::kAppId)};
}

TEST(BuildUpdateClient, CopiesSettingsAndIdentity) {
  const auto identity = test_identity();
  testing::ScratchDirectory scratch;
  const fs::path app = scratch.path() / "Tamblin";
  fs::create_directories(app);
  // Without this marker the build would fail with the message about a folder that is not an app
  // folder.
  testing::write_file(app / ".tamblin-app", std::string(testing::kAppId) + "\n");
  const auto settings = settings_with({"https://u.example/latest.json"});
  const auto client = build_update_client(settings, identity, app / "tamblin");
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(client->endpoints, settings.endpoints);
  EXPECT_EQ(client->identity.current_version.to_string(), "1.1.1");
  // The client keeps the folder that holds the executable, which is what an update replaces, not
  // the path of the executable.
  EXPECT_EQ(client->installed_bundle, app);
  EXPECT_TRUE(client->extra_headers.empty());
  EXPECT_EQ(client->settings.pubkey, "key");
}

TEST(BuildUpdateClient, FailuresInOrder) {
  const auto identity = test_identity();
  const std::expected<fs::path, std::string> refused = std::unexpected("refused: symbolic link");
  const struct {
    std::vector<std::string> endpoints;
    std::expected<fs::path, std::string> executable;
    std::string error;
  } cases[] = {
      {{}, refused, std::string(kNoEndpointsMessage)},
      {{"https://u.example/"}, refused, "refused: symbolic link"},
      {{"https://u.example/"}, fs::path("tamblin"), std::string(kNoBundlePathMessage)},
      {{"https://u.example/"}, fs::path("/usr/local/bin/tamblin"), std::string(kNotAnAppFolderMessage)},
  };
  for (const auto& c : cases) {
    const auto client = build_update_client(settings_with(c.endpoints), identity, c.executable);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), c.error);
  }
}

}  // namespace
}  // namespace tamblin::updater
