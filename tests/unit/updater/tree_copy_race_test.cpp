// Copying a tree that another user owns while that user races the copy,
// swapping a folder on the way for a link to a file only root may read: a
// root copy never reads outside the tree it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "other_user.hpp"
#include "test_support.hpp"
#include "updater/tree_copy.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 40;
constexpr int kFiles = 200;

// Files whose content says whose they are, every one in `folder`.
void fill(const fs::path& folder, const std::string& content) {
  fs::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) testing::write_file(folder / ("f" + std::to_string(i)), content);
}

// Regular files under `root` (links are not followed) that hold `text`.
int files_holding(const fs::path& root, const std::string& text) {
  int found = 0;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (fs::is_regular_file(fs::symlink_status(entry.path())) && testing::read_file(entry.path()) == text) ++found;
  return found;
}

TEST(TreeCopyRace, ASwappedParentFolderNeverMakesRootCopyAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to copy as root and race as another user";
  testing::ScratchDirectory scratch;
  fs::permissions(scratch.path(), fs::perms(0755));
  // Root's secret, in a folder only root may enter.
  const fs::path secret = scratch.path() / "secret";
  fill(secret, "SECRET");
  fs::permissions(secret, fs::perms(0700));
  // The attacker's tree, folder `d` swapped back and forth with a link to the secret.
  const fs::path source = scratch.path() / "source";
  fill(source / "d", "public");
  testing::give_to_user(source, testing::kAttackerUser);
  testing::BackgroundUser racer(testing::kAttackerUser, [&] {
    const fs::path d = source / "d", real = source / "d.real";
    for (;;) {
      ::rename(d.c_str(), real.c_str());
      ::symlink(secret.c_str(), d.c_str());
      ::unlink(d.c_str());
      ::rename(real.c_str(), d.c_str());
    }
  });

  int leaked = 0;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path copy = scratch.path() / ("copy-" + std::to_string(round));
    (void)copy_tree(source, copy, {.link_files = false, .mode_mask = 0755});  // may fail mid-race; must not leak
    leaked += files_holding(copy, "SECRET");
    fs::remove_all(copy);
  }
  racer.stop();
  EXPECT_EQ(leaked, 0) << "root copied the secret " << leaked << " times in " << kRounds << " rounds";
}

TEST(TreeCopy, CopiesNoMoreThanItsBudget) {
  testing::ScratchDirectory scratch;
  fill(scratch.path() / "source", std::string(1000, 'x'));
  const auto copied = copy_tree(scratch.path() / "source", scratch.path() / "copy", {.max_copied_bytes = 150'000});
  ASSERT_FALSE(copied);
  EXPECT_NE(copied.error().find("larger than allowed"), std::string::npos) << copied.error();
  EXPECT_TRUE(copy_tree(scratch.path() / "source", scratch.path() / "whole", {.max_copied_bytes = 200'000}));
}

}  // namespace
}  // namespace tamblin::updater
