// An app folder in a folder that other users may write, such as a sticky,
// world-writable /tmp: another user plants working folders beside it, and
// the victim's next start must not apply them. Two real users: the victim
// and the attacker, each in a process of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app_fixture.hpp"
#include "other_user.hpp"
#include "test_support.hpp"
#include "updater/app_folder.hpp"
#include "updater/recovery.hpp"
#include "updater/update_client.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;
using testing::kAttackerUser;
using testing::kVictimUser;

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    fs::permissions(scratch_.path(), fs::perms(0755));
    fs::create_directories(shared_);
    fs::permissions(shared_, fs::perms(01777));
    victim_installs();
  }
  void victim_installs() {
    ASSERT_EQ(testing::run_as_user(kVictimUser, [&] {
                testing::make_app_folder(app_, "1.1.1");
                return 0;
              }),
              0);
  }
  // The victim's start, as far as the updater goes.
  int victim_starts() {
    return testing::run_as_user(kVictimUser, [&] { return recover_interrupted_installs(app_, testing::kAppId) ? 0 : 1; });
  }
  uid_t owner_of(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
  }

  testing::ScratchDirectory scratch_;
  const fs::path shared_ = scratch_.path() / "shared";
  const fs::path app_ = shared_ / "Tamblin";
};

TEST_F(SharedFolder, AStartNeverAppliesAFolderAnotherUserPlanted) {
  struct Plant {
    const char* name;
    std::function<void(const fs::path& kit)> make;  // kit: a folder of the attacker's to build in
  };
  const auto working_folder = [](unsigned mode) {
    return [mode](const fs::path& kit) {
      const fs::path work = kit.parent_path() / ".Tamblin.update-pl4nt3";
      testing::make_app_folder(work / "previous", "6.6.6");
      fs::permissions(work, fs::perms(mode));
    };
  };
  const Plant plants[] = {
      {"an open folder", working_folder(0755)},
      {"a folder anyone may write", working_folder(0777)},
      {"a folder that looks private but can be passed", working_folder(0711)},
      {"a link to the attacker's folder",
       [](const fs::path& kit) {
         testing::make_app_folder(kit / "previous", "6.6.6");
         fs::create_symlink(kit, kit.parent_path() / ".Tamblin.update-l1nk3d");
       }},
  };
  for (const auto& [name, make] : plants) {
    ASSERT_EQ(testing::run_as_user(kAttackerUser, [&] {
                const fs::path kit = shared_ / "kit";
                fs::create_directories(kit);
                fs::permissions(kit, fs::perms(0755));
                make(kit);
                return 0;
              }),
              0)
        << name;
    EXPECT_EQ(victim_starts(), 0) << name;
    EXPECT_EQ(testing::whole_app_version(app_), "1.1.1") << name;
    EXPECT_EQ(owner_of(app_ / "tamblin"), kVictimUser) << name;
    // The attacker's things stay (the victim may not remove them); cleared
    // here for the next plant, with a fresh app.
    fs::remove_all(shared_);
    fs::create_directories(shared_);
    fs::permissions(shared_, fs::perms(01777));
    victim_installs();
  }
}

TEST_F(SharedFolder, AStartStillPutsBackTheUsersOwnBackup) {
  ASSERT_EQ(testing::run_as_user(kVictimUser, [&] {
              const fs::path work = shared_ / ".Tamblin.update-0wn3d0";
              fs::create_directories(work);
              fs::permissions(work, fs::perms::owner_all);
              fs::rename(app_, work / "previous");
              return 0;
            }),
            0);
  EXPECT_EQ(victim_starts(), 0);
  EXPECT_EQ(testing::whole_app_version(app_), "1.1.1");
  EXPECT_EQ(testing::names_in(shared_), std::vector<std::string>{"Tamblin"});
}

TEST_F(SharedFolder, TheUserIsToldThisCopyDoesNotUpdateItself) {
  const BuildIdentity identity{.current_version = *parse_semver("1.1.1"),
                               .target = "linux",
                               .arch = "x86_64",
                               .bundle_type = "app",
                               .app_id = std::string(testing::kAppId)};
  UpdaterSettings settings;
  settings.endpoints = {"https://127.0.0.1:9/latest.json"};
  EXPECT_EQ(testing::run_as_user(kVictimUser,
                                 [&] {
                                   const auto client = build_update_client(settings, identity, app_ / "tamblin");
                                   return !client && client.error() == kSharedFolderMessage ? 0 : 1;
                                 }),
            0);
}

TEST_F(SharedFolder, OnlyAFolderOfTheUsersOwnOrRootsAloneHoldsAnUpdatingApp) {
  struct Case {
    const char* name;
    uid_t owner;
    unsigned mode;
    bool allowed;
  };
  const Case cases[] = {
      {"the user's own", kVictimUser, 0755, true},
      {"the user's own, group may write", kVictimUser, 0775, true},
      {"root's, like /opt", 0, 0755, true},
      {"root's, sticky and open to all, like /tmp", 0, 01777, false},
      {"root's, a group may write", 0, 02775, false},
      {"another user's", kAttackerUser, 0755, false},
      {"another user's, sticky and open to all", kAttackerUser, 01777, false},
  };
  for (const auto& [name, owner, mode, allowed] : cases) {
    const fs::path parent = scratch_.path() / "parent";
    fs::remove_all(parent);
    fs::create_directories(parent / "Tamblin");
    ASSERT_EQ(lchown(parent.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(parent.c_str(), mode), 0);
    const int answer = testing::run_as_user(kVictimUser, [&] { return check_private_parent(parent / "Tamblin") ? 0 : 1; });
    EXPECT_EQ(answer, allowed ? 0 : 1) << name;
  }
}

}  // namespace
}  // namespace tamblin::updater
