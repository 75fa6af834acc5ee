// The administrator path, reached for real: the installer runs in a child
// process as an unprivileged user (saved user id still root), so it may not
// create anything beside the app in its root-owned folder. The injected
// runner stands in for the system prompt: it refuses, or it approves and
// runs the administrator step as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app_fixture.hpp"
#include "test_support.hpp"
#include "updater/administrator_install.hpp"
#include "updater/app_folder.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/install.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUnprivileged = 65534;

struct ChildReport {
  std::string outcome;            // "installed" or the failure message
  std::vector<std::string> argv;  // what the prompt was asked to run, if anything
};

// Runs the installation as the unprivileged user in a child process; an
// approving prompt runs the administrator step as root, as pkexec would.
ChildReport install_unprivileged(const std::string& archive, const fs::path& installed, const fs::path& temporary,
                                 bool approve) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    setenv("TMPDIR", temporary.c_str(), 1);
    if (seteuid(kUnprivileged) != 0) _exit(3);
    std::vector<std::string> asked;
    auto outcome = install_update_archive(archive, installed, testing::kAppId, [&](const std::vector<std::string>& argv) {
      asked = argv;
      if (!approve || argv.size() != 3 || argv[1] != kAdministratorInstallArgument) return false;
      if (seteuid(0) != 0) return false;
      const bool ran = install_as_administrator(argv[2], fs::path(argv[0]).parent_path(), testing::kAppId)
                           .has_value();
      return seteuid(kUnprivileged) == 0 && ran;
    });
    std::string text = outcome ? std::string("installed") : outcome.error();
    for (const auto& arg : asked) text += '\0' + arg;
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
  ChildReport parsed;
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\0', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  parsed.outcome = parts.front();
  parsed.argv.assign(parts.begin() + 1, parts.end());
  return parsed;
}

class AdministratorPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    fs::permissions(scratch_.path(), fs::perms(0755));
    testing::make_app_folder(installed_, "1.1.1");
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms(0777));
  }
  const std::string archive_ = testing::app_archive("1.2.0");
  testing::ScratchDirectory scratch_;
  // A folder name that only survives if no shell ever reads it.
  const fs::path installed_ = scratch_.path() / "Admin's \"apps\" $(x) `y`" / "Tamblin";
  const fs::path temporary_ = scratch_.path() / "tmp";
};

TEST_F(AdministratorPath, CancellingLeavesTheOldApp) {
  const auto report = install_unprivileged(archive_, installed_, temporary_, false);
  EXPECT_EQ(report.outcome, kAdministratorMoveFailedMessage);
  ASSERT_EQ(report.argv.size(), 3u);
  EXPECT_EQ(report.argv[0], (installed_ / "tamblin").string());
  EXPECT_EQ(report.argv[1], kAdministratorInstallArgument);
  EXPECT_EQ(testing::whole_app_version(installed_), "1.1.1");
  EXPECT_EQ(testing::names_in(installed_.parent_path()), std::vector<std::string>{"Tamblin"});
  EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(AdministratorPath, ApprovalPutsARootOwnedCopyInPlace) {
  const auto report = install_unprivileged(archive_, installed_, temporary_, true);
  EXPECT_EQ(report.outcome, "installed");
  EXPECT_EQ(testing::whole_app_version(installed_), "1.2.0");
  // The old app is gone, and so is every working folder, the root one included.
  EXPECT_EQ(testing::names_in(installed_.parent_path()), std::vector<std::string>{"Tamblin"});
  EXPECT_TRUE(fs::is_empty(temporary_));
  // Root's own copy, with normal modes: nothing the user may change.
  for (const auto& entry : fs::recursive_directory_iterator(installed_)) {
    struct stat info {};
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << entry.path();
    if (!S_ISLNK(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 07022, 0u) << entry.path();
    }
  }
  struct stat program {};
  ASSERT_EQ(stat((installed_ / "tamblin").c_str(), &program), 0);
  EXPECT_EQ(program.st_mode & 0777, 0755u);
}

TEST_F(AdministratorPath, TheStepInstallsOnlyIntoAMarkedAppFolder) {
  const fs::path unmarked = scratch_.path() / "unmarked";
  fs::create_directories(unmarked);
  testing::write_file(unmarked / "keep", "x");
  const fs::path unpacked = scratch_.path() / "unpacked";
  testing::make_app_folder(unpacked, "1.2.0");
  EXPECT_EQ(install_as_administrator(unpacked, unmarked, testing::kAppId),
            std::unexpected(std::string(kNotAnAppFolderMessage)));
  EXPECT_EQ(testing::names_in(unmarked), std::vector<std::string>{"keep"});
}

}  // namespace
}  // namespace tamblin::updater
