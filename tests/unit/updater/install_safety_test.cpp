// The installer stopped at every step, as a kill or a power cut would stop
// it, through the test-only fault seam; full disks; a temporary folder on
// another file system; two installers at once. After every stop the
// installed path holds an app, and the next start leaves exactly one whole
// app (old or new) and no working folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "app_fixture.hpp"
#include "test_support.hpp"
#include "updater/app_folder.hpp"
#include "updater/fault_point.hpp"
#include "updater/install.hpp"
#include "updater/install_lock.hpp"
#include "updater/recovery.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

// Differs from the 0 and 1 that an installation in a child ends with, so this status proves that
// the child stopped at the chosen step and did not run to its end.
constexpr int kKilled = 77;

// Answers each request for administrator rights with a refusal, so these tests cannot succeed by
// way of raised rights.
bool refuse_administrator(const std::vector<std::string>&) { return false; }

// Runs `body` in a child process; answers its exit status, and what it
// wrote to `report`.
struct ChildOutcome {
  // The child's exit code, or -1 if it did not exit normally, for example when a signal ended it.
  int status;
  std::string report;
};
// A child keeps the fault handler, environment changes and mounts away from the test process,
// while its changes to files remain visible. It leaves through _exit, which runs no destructors of
// the copied test objects, so it does not delete the scratch directory under the parent.
ChildOutcome in_child(const std::function<int(int report)>& body) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    _exit(body(pipe_fds[1]));
  }
  // Without this the parent would itself hold the pipe open for writing, and the loop below would
  // not see its end.
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  // The report is read to its end before waiting for the child. In the other order a report larger
  // than the pipe's buffer would block the child in write while the parent waited for it to exit.
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The negation uses the result of write, since a cast to void alone does not silence the
// unused-result warning in GCC.
void report_text(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

// A private mount namespace, so that the test's own file systems vanish
// with the child.
bool private_mounts() {
  // Unsharing alone is not enough: where the root mount is shared, new mounts would still spread
  // to the parent's namespace. Marking the whole tree private stops that.
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The two ways the new app takes the old one's place: swapped in one step, or replaced entry by
// entry when that swap is not available.
enum class Swap { exchange, in_place };

class InstallSafety : public ::testing::Test {
 protected:
  void SetUp() override { fresh_app(); }
  void fresh_app() {
    // Clears the whole parent folder, so working folders left by a stopped installation go as
    // well.
    fs::remove_all(apps_);
    testing::make_app_folder(app_, "1.1.1");
  }
  // Installs 1.2.0 in a child whose fault handler answers `fault` at every step.
  ChildOutcome install_with(Swap swap, std::function<int(std::string_view, int report)> fault) {
    return in_child([&](int report) {
      set_fault_handler([&](std::string_view step) {
        if (swap == Swap::in_place && step == "exchange") return EINVAL;  // as on a file system without it
        return fault(step, report);
      });
      auto installed = install_update_archive(testing::verified_update(archive_), app_, refuse_administrator);
      if (!installed) report_text(report, installed.error());
      return installed ? 0 : 1;
    });
  }
  // The steps one installation passes, in order.
  std::vector<std::string> steps(Swap swap) {
    const auto outcome = install_with(swap, [](std::string_view step, int report) {
      report_text(report, std::string(step) + "\n");
      return 0;
    });
    EXPECT_EQ(outcome.status, 0) << outcome.report;
    std::vector<std::string> names;
    for (std::size_t start = 0, end; (end = outcome.report.find('\n', start)) != std::string::npos; start = end + 1)
      names.push_back(outcome.report.substr(start, end - start));
    return names;
  }
  // Either version is accepted, because the stop may have come before or after the swap. A mixture
  // of both, or anything left beside the app, is not.
  void expect_recovered_to_one_whole_app(const std::string& context) {
    ASSERT_TRUE(recover_interrupted_installs(app_, testing::kAppId)) << context;
    const std::string version = testing::whole_app_version(app_);
    EXPECT_TRUE(version == "1.1.1" || version == "1.2.0") << context;
    EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"}) << context;
  }

  testing::ScratchDirectory scratch_;
  const fs::path apps_ = scratch_.path() / "apps";
  const fs::path app_ = apps_ / "Tamblin";
  const std::string archive_ = testing::app_archive("1.2.0");
};

TEST_F(InstallSafety, AKillAtAnyStepLeavesAnAppAndTheNextStartRecovers) {
  for (const Swap swap : {Swap::exchange, Swap::in_place}) {
    // An undisturbed run first supplies the list of steps, so a step added to the installer is
    // covered without changing this test.
    const auto names = steps(swap);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(testing::whole_app_version(app_), "1.2.0");
    EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"});
    for (std::size_t stop = 0; stop < names.size(); ++stop) {
      const std::string context = (swap == Swap::exchange ? "exchange, killed at " : "in place, killed at ") +
                                  std::to_string(stop) + " (" + names[stop] + ")";
      fresh_app();
      std::size_t seen = 0;
      const auto outcome = install_with(swap, [&](std::string_view, int) {
        // With `stop` at 2 the first two calls go on and the third ends the child at once, with no
        // clean-up, as a kill would. The counting happens in the child's copy of `seen`.
        if (seen++ == stop) _exit(kKilled);
        return 0;
      });
      ASSERT_EQ(outcome.status, kKilled) << context << ": " << outcome.report;
      if (swap == Swap::exchange) {
        // One step from old to new: a whole app at every instant.
        const std::string version = testing::whole_app_version(app_);
        EXPECT_TRUE(version == "1.1.1" || version == "1.2.0") << context;
      } else {
        // Never empty: the program and the marker are always there.
        EXPECT_TRUE(carries_app_marker(app_, std::string(testing::kAppId))) << context;
        EXPECT_TRUE(fs::is_regular_file(app_ / "tamblin")) << context;
      }
      expect_recovered_to_one_whole_app(context);
    }
  }
}

TEST_F(InstallSafety, AFailureHalfWayThroughAnInPlaceReplacementPutsTheOldAppBack) {
  int entries = 0;
  const auto outcome = install_with(Swap::in_place, [&](std::string_view step, int) {
    // The third replaced entry fails, when some entries have already been changed. Later calls
    // answer 0 again, so the fault does not get in the way of putting the old app back.
    return step == "mirror-entry" && ++entries == 3 ? EIO : 0;
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.report.find("Input/output error"), std::string::npos) << outcome.report;
  EXPECT_EQ(testing::whole_app_version(app_), "1.1.1");
  EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"});
}

TEST_F(InstallSafety, AFailedWriteFailsTheInstallWithItsReason) {
  // No new app is made between the errors, because each failed installation has to leave the old
  // one as it was.
  for (const int error : {ENOSPC, EDQUOT, EIO}) {
    const auto outcome = install_with(Swap::exchange, [&](std::string_view step, int) {
      return step == "unpack-write" ? error : 0;
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.report.find(std::generic_category().message(error)), std::string::npos) << outcome.report;
    EXPECT_EQ(testing::whole_app_version(app_), "1.1.1");
    EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"});
  }
}

// Mounting needs root. The skip returns from SetUp before the app is made, and the test body is
// then not run.
class OnOwnFileSystems : public InstallSafety {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
    InstallSafety::SetUp();
  }
};

TEST_F(OnOwnFileSystems, AFullDiskFailsTheInstallAndKeepsTheOldApp) {
  // Incompressible, larger than the whole file system.
  auto entries = testing::app_entries("1.2.0");
  // 3 MiB of data against a file system of 1 MiB.
  std::string big(3 << 20, '\0');
  std::uint32_t state = 12345;
  // The 32-bit state wraps around and its top byte is used. The fixed starting value gives the
  // same bytes in each run.
  for (char& c : big) c = char((state = state * 1664525u + 1013904223u) >> 24);
  entries.push_back({"Tamblin/share/big.bin", testing::ArchiveEntry::Kind::file, 0644, 1'650'000'000, big});
  const std::string archive = testing::make_tar_gz(entries);
  const fs::path small = scratch_.path() / "small";
  fs::create_directories(small);
  // The checks have to run in the child, because the mounted file system cannot be seen from
  // outside. Status 3 means the mount failed and 4 that the old app was damaged or something was
  // left beside it. Status 0 says just that the old app is intact; the report shows why the
  // installation failed.
  const auto outcome = in_child([&](int report) {
    if (!private_mounts() || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) return 3;
    testing::make_app_folder(small / "Tamblin", "1.1.1");
    auto installed = install_update_archive(testing::verified_update(archive), small / "Tamblin", refuse_administrator);
    report_text(report, installed ? std::string("installed") : installed.error());
    const bool intact = testing::whole_app_version(small / "Tamblin") == "1.1.1" &&
                        testing::names_in(small) == std::vector<std::string>{"Tamblin"};
    return intact ? 0 : 4;
  });
  EXPECT_EQ(outcome.status, 0) << outcome.report;
  EXPECT_NE(outcome.report.find("No space left on device"), std::string::npos) << outcome.report;
}

TEST_F(OnOwnFileSystems, ATemporaryFolderOnAnotherFileSystemDoesNotMatter) {
  const fs::path temporary = scratch_.path() / "tmpfs";
  fs::create_directories(temporary);
  const auto outcome = in_child([&](int report) {
    if (!private_mounts() || mount("tmpfs", temporary.c_str(), "tmpfs", 0, "size=4m") != 0) return 3;
    // The app stays on the scratch directory's file system. A rename from the temporary folder to
    // the app would cross file systems and fail, so the installer must not depend on one.
    setenv("TMPDIR", temporary.c_str(), 1);
    auto installed = install_update_archive(testing::verified_update(archive_), app_, refuse_administrator);
    report_text(report, installed ? std::string("installed") : installed.error());
    return installed && fs::is_empty(temporary) ? 0 : 4;
  });
  EXPECT_EQ(outcome.status, 0) << outcome.report;
  EXPECT_EQ(testing::whole_app_version(app_), "1.2.0");
  EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"});
}

TEST_F(InstallSafety, AnInstallWaitsForAnotherInstanceHoldingTheLock) {
  // The installer is started first and told to go once the lock is held, so
  // that it does not share the holder's lock by inheritance.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    char byte;
    // If the test process ends early, the child's read then meets the end of the pipe and it exits
    // with 2 instead of waiting for good.
    close(go[1]);
    if (read(go[0], &byte, 1) != 1) _exit(2);
    _exit(install_update_archive(testing::verified_update(archive_), app_, refuse_administrator) ? 0 : 1);
  }
  close(go[0]);
  std::optional<InstallLock> other = InstallLock::wait(app_).value();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  // Gives the child time to reach the lock. If it takes longer, the checks below still hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(testing::whole_app_version(app_), "1.1.1");
  EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"}) << "started while locked";

  // Nor does a start clean up beside an installation under way.
  fs::create_directories(apps_ / ".Tamblin.update-abc123/new");
  // While the lock is held, recovery counts as successful but leaves the working folder alone,
  // since it may belong to the installation under way.
  EXPECT_TRUE(recover_interrupted_installs(app_, testing::kAppId));
  EXPECT_TRUE(fs::exists(apps_ / ".Tamblin.update-abc123"));
  fs::remove_all(apps_ / ".Tamblin.update-abc123");

  // Releases the lock, after which the waiting child can go on and finish.
  other.reset();
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::whole_app_version(app_), "1.2.0");
}

TEST_F(InstallSafety, AnArchiveWithoutATopFolderEntryStillGivesAnOpenAppFolder) {
  auto entries = testing::app_entries("1.2.0");
  entries.erase(entries.begin());  // the "Tamblin" folder entry
  ASSERT_TRUE(install_update_archive(testing::verified_update(testing::make_tar_gz(entries)), app_, refuse_administrator));
  EXPECT_EQ(testing::whole_app_version(app_), "1.2.0");
  // Asks for at least rwxr-xr-x and allows more: 0775 passes, while 0700, the mode mkdtemp gives a
  // folder, does not.
  EXPECT_EQ(fs::status(app_).permissions() & fs::perms(0755), fs::perms(0755));
}

TEST_F(InstallSafety, AStartPutsAMissingAppBackFromTheBackupBesideIt) {
  // Builds by hand what a stop between moving the old app away and putting the new one in place
  // would leave: no app, the old one as `previous`, and an unfinished `new`.
  const fs::path work = apps_ / ".Tamblin.update-x1y2z3";
  fs::create_directories(work);
  fs::permissions(work, fs::perms::owner_all);  // as mkdtemp makes it
  fs::rename(app_, work / "previous");
  fs::create_directories(work / "new");
  ASSERT_TRUE(recover_interrupted_installs(app_, testing::kAppId));
  EXPECT_EQ(testing::whole_app_version(app_), "1.1.1");
  EXPECT_EQ(testing::names_in(apps_), std::vector<std::string>{"Tamblin"});
}

}  // namespace
}  // namespace tamblin::updater
