// The administrator path, reached for real: the installer runs in a child
// process as an unprivileged user (saved user id still root), so moving the
// installed bundle out of its root-owned folder is denied. The injected
// runner stands in for the system dialog: it refuses, or it approves and runs
// the command as root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "archive_builder.hpp"
#include "test_support.hpp"
#include "updater/administrator_command.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/install.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;
using Kind = testing::ArchiveEntry::Kind;

constexpr uid_t kUnprivileged = 65534;

struct ChildReport {
  std::string outcome;  // "installed" or the failure message
  std::string command;  // what the runner was asked to run, if anything
};

// Runs the installation as the unprivileged user in a child process.
ChildReport install_unprivileged(const std::string& archive, const fs::path& installed, const fs::path& temporary,
                                 bool approve) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    setenv("TMPDIR", temporary.c_str(), 1);
    if (seteuid(kUnprivileged) != 0) _exit(3);
    std::string command;
    auto outcome = install_update_archive(archive, installed, [&](std::string_view shell_command) {
      command = shell_command;
      if (!approve) return false;
      if (seteuid(0) != 0) return false;
      const bool ran = testing::run_program({"/bin/sh", "-c", command}) == 0;
      return seteuid(kUnprivileged) == 0 && ran;
    });
    const std::string text = (outcome ? std::string("installed") : outcome.error()) + '\0' + command;
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto split = text.find('\0');
  return {text.substr(0, split), split == std::string::npos ? "" : text.substr(split + 1)};
}

class AdministratorPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    fs::permissions(scratch_.path(), fs::perms(0755));
    fs::create_directories(installed_ / "Contents");
    testing::write_file(installed_ / "Contents/version", "1.1.1");
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms(0777));
  }
  const std::string archive_ = testing::make_tar_gz({
      {"Tamblin.app", Kind::directory, 0755, 1'650'000'000, ""},
      {"Tamblin.app/Contents/version", Kind::file, 0644, 1'650'000'000, "1.2.0"},
  });
  testing::ScratchDirectory scratch_;
  // A folder name that only survives correct quoting.
  const fs::path installed_ = scratch_.path() / "Admin's \"apps\" $(x)" / "Tamblin.app";
  const fs::path temporary_ = scratch_.path() / "tmp";
};

TEST_F(AdministratorPath, CancellingLeavesTheOldBundle) {
  const auto report = install_unprivileged(archive_, installed_, temporary_, false);
  EXPECT_EQ(report.outcome, kAdministratorMoveFailedMessage);
  EXPECT_TRUE(report.command.starts_with("rm -rf " + single_quoted_shell_word(installed_.string()) + " && mv -f "))
      << report.command;
  EXPECT_EQ(testing::read_file(installed_ / "Contents/version"), "1.1.1");
  EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(AdministratorPath, ApprovalPutsTheNewBundleInPlace) {
  const auto report = install_unprivileged(archive_, installed_, temporary_, true);
  EXPECT_EQ(report.outcome, "installed");
  EXPECT_FALSE(report.command.empty());
  EXPECT_EQ(testing::read_file(installed_ / "Contents/version"), "1.2.0");
  EXPECT_EQ(std::distance(fs::directory_iterator(installed_.parent_path()), {}), 1);
  EXPECT_TRUE(fs::is_empty(temporary_));
}

}  // namespace
}  // namespace tamblin::updater
