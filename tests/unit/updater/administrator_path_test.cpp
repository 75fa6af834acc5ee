// The administrator path, reached for real: the installer runs in a child
// process as an unprivileged user (saved user id still root), so it may not
// create anything beside the app in its root-owned folder. The injected
// runner stands in for the system prompt: it refuses, or it approves and
// runs the administrator step as root, as pkexec would; an attacking runner
// first does what any other process of the same user could do meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "app_fixture.hpp"
#include "archive_builder.hpp"
#include "bundle_snapshot.hpp"
#include "other_user.hpp"
#include "test_support.hpp"
#include "updater/administrator_install.hpp"
#include "updater/app_folder.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/fault_point.hpp"
#include "updater/install.hpp"
#include "updater/minisign_format.hpp"
#include "updater/signature.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUnprivileged = 65534;

// Signs with minisign; answers the Base64 of the signature file, as a
// manifest carries it.
std::string minisign_signature(const fs::path& dir, const std::string& key, const std::string& bytes) {
  const fs::path file = dir / "to-sign", signature = dir / "to-sign.minisig";
  testing::write_file(file, bytes);
  fs::remove(signature);
  const int status = testing::run_program(
      {TAMBLIN_TEST_MINISIGN, "-S", "-s", (dir / (key + ".key")).string(), "-m", file.string(), "-x", signature.string()});
  EXPECT_EQ(status, 0);
  return testing::encode_base64(testing::read_file(signature));
}

// What the prompt is asked to run, and as whom the step then runs.
using Approver = std::function<bool(const std::vector<std::string>& argv)>;

struct ChildReport {
  std::string outcome;            // "installed" or the failure message
  std::vector<std::string> argv;  // what the prompt was asked to run, if anything
};

// Runs the installation as the unprivileged user in a child process; the
// approver stands in for the prompt and what it runs.
ChildReport install_unprivileged(const VerifiedUpdate& update, const fs::path& installed, const fs::path& temporary,
                                 const Approver& approve) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    setenv("TMPDIR", temporary.c_str(), 1);
    if (seteuid(kUnprivileged) != 0) _exit(3);
    std::vector<std::string> asked;
    auto outcome = install_update_archive(update, installed, [&](const std::vector<std::string>& argv) {
      asked = argv;
      return approve(argv);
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
  static void SetUpTestSuite() {
    keys_ = new testing::ScratchDirectory();
    for (const char* name : {"release", "other"}) {
      const std::string base = (keys_->path() / name).string();
      ASSERT_EQ(testing::run_program({TAMBLIN_TEST_MINISIGN, "-G", "-W", "-p", base + ".pub", "-s", base + ".key"}), 0);
    }
    pubkey_ = testing::encode_base64(testing::read_file(keys_->path() / "release.pub"));
    archive_ = testing::app_archive("1.2.0");
    signature_ = minisign_signature(keys_->path(), "release", archive_);
  }
  static void TearDownTestSuite() { delete keys_; }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    fs::permissions(scratch_.path(), fs::perms(0755));
    testing::make_app_folder(installed_, "1.1.1");
    fs::create_directories(temporary_);
    fs::permissions(temporary_, fs::perms(0777));
  }

  static AdministratorIdentity identity() {
    return {.app_id = std::string(testing::kAppId), .pubkey = pubkey_, .installed_version = *parse_semver("1.1.1")};
  }
  // The prompt approved: the step runs as root with what it was given.
  static bool run_step_as_root(const std::vector<std::string>& argv) {
    if (argv.size() != 4 || argv[1] != kAdministratorInstallArgument) return false;
    if (seteuid(0) != 0) return false;
    const fs::path app = fs::path(argv[0]).parent_path();
    const bool ran = install_as_administrator(argv[2], argv[3], app, identity(), kUnprivileged).has_value();
    return seteuid(kUnprivileged) == 0 && ran;
  }
  VerifiedUpdate update() const { return testing::verified_update(archive_, signature_); }
  // Nothing beside the app but the old app itself, and nothing left in the
  // temporary folder.
  void expect_untouched(const std::string& context) {
    EXPECT_EQ(testing::whole_app_version(installed_), "1.1.1") << context;
    EXPECT_EQ(testing::names_in(installed_.parent_path()), std::vector<std::string>{"Tamblin"}) << context;
    EXPECT_TRUE(fs::is_empty(temporary_)) << context;
  }

  static inline testing::ScratchDirectory* keys_ = nullptr;
  static inline std::string pubkey_, archive_, signature_;
  testing::ScratchDirectory scratch_;
  // A folder name that only survives if no shell ever reads it.
  const fs::path installed_ = scratch_.path() / "Admin's \"apps\" $(x) `y`" / "Tamblin";
  const fs::path temporary_ = scratch_.path() / "tmp";
};

TEST_F(AdministratorPath, CancellingLeavesTheOldApp) {
  const auto report = install_unprivileged(update(), installed_, temporary_, [](const auto&) { return false; });
  EXPECT_EQ(report.outcome, kAdministratorMoveFailedMessage);
  ASSERT_EQ(report.argv.size(), 4u);
  EXPECT_EQ(report.argv[0], (installed_ / "tamblin").string());
  EXPECT_EQ(report.argv[1], kAdministratorInstallArgument);
  expect_untouched("cancelled");
}

TEST_F(AdministratorPath, TheStepIsHandedTheArchiveAndItsSignatureNeverATree) {
  // The prompt runs in the installing child: it leaves its finding on disk.
  const fs::path verdict = temporary_ / "verdict";
  const auto report = install_unprivileged(update(), installed_, temporary_, [&](const std::vector<std::string>& argv) {
    const bool handed = argv.size() == 4 && fs::is_regular_file(fs::symlink_status(argv[2])) &&
                        testing::read_file(argv[2]) == archive_ && testing::read_file(argv[3]) == signature_;
    testing::write_file(verdict, handed ? "archive and signature" : "something else");
    return false;
  });
  ASSERT_EQ(report.argv.size(), 4u);
  EXPECT_EQ(testing::read_file(verdict), "archive and signature");
}

TEST_F(AdministratorPath, ApprovalPutsARootOwnedCopyInPlace) {
  const auto report = install_unprivileged(update(), installed_, temporary_, run_step_as_root);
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
  const fs::path archive = scratch_.path() / "update.tar.gz", signature = scratch_.path() / "update.sig";
  testing::write_file(archive, archive_);
  testing::write_file(signature, signature_);
  EXPECT_EQ(install_as_administrator(archive, signature, unmarked, identity(), 0),
            std::unexpected(std::string(kNotAnAppFolderMessage)));
  EXPECT_EQ(testing::names_in(unmarked), std::vector<std::string>{"keep"});
}

// Called directly, as anyone allowed through the prompt could: whatever the
// two files are, only a newer, signed release is installed.
TEST_F(AdministratorPath, TheStepRefusesAnythingButANewerSignedArchive) {
  const fs::path given = scratch_.path() / "given";
  std::string tampered = archive_;
  tampered[tampered.size() / 2] ^= 0x20;
  const std::string older = testing::app_archive("1.0.0"), same = testing::app_archive("1.1.1");
  const std::string evil = testing::app_archive("6.6.6");
  struct Case {
    const char* name;
    std::function<void(const fs::path& archive, const fs::path& signature)> make;
    std::string refusal;  // the start of the step's answer
  };
  const auto files = [](std::string archive, std::string signature) {
    return [archive, signature](const fs::path& a, const fs::path& s) {
      testing::write_file(a, archive);
      testing::write_file(s, signature);
    };
  };
  const Case cases[] = {
      {"a tampered archive", files(tampered, signature_), std::string(kVerificationFailedMessage)},
      {"a signature of another key", files(evil, minisign_signature(keys_->path(), "other", evil)),
       std::string(kDifferentKeyMessage)},
      {"another archive's signature", files(evil, signature_), std::string(kVerificationFailedMessage)},
      {"an older release", files(older, minisign_signature(keys_->path(), "release", older)),
       "the update holds version 1.0.0, which is not newer than the installed version 1.1.1"},
      {"the installed release", files(same, minisign_signature(keys_->path(), "release", same)),
       "the update holds version 1.1.1, which is not newer"},
      {"an unpacked folder",
       [&](const fs::path& a, const fs::path& s) {
         testing::make_app_folder(a, "6.6.6");
         testing::write_file(s, signature_);
       },
       std::string(kAdministratorArchiveUnreadableMessage)},
      {"a link to the signed archive",
       [&](const fs::path& a, const fs::path& s) {
         testing::write_file(given / "real.tar.gz", archive_);
         fs::create_symlink(given / "real.tar.gz", a);
         testing::write_file(s, signature_);
       },
       std::string(kAdministratorArchiveUnreadableMessage)},
      {"a FIFO",
       [&](const fs::path& a, const fs::path& s) {
         ASSERT_EQ(mkfifo(a.c_str(), 0600), 0);
         testing::write_file(s, signature_);
       },
       std::string(kAdministratorArchiveUnreadableMessage)},
      {"no signature", files(archive_, ""), ""},
  };
  for (const auto& [name, make, refusal] : cases) {
    fs::remove_all(given);
    fs::create_directories(given);
    const fs::path archive = given / "update.tar.gz", signature = given / "update.sig";
    make(archive, signature);
    const auto before = testing::snapshot(installed_.parent_path());
    const auto outcome = install_as_administrator(archive, signature, installed_, identity(), 0);
    ASSERT_FALSE(outcome) << name;
    EXPECT_TRUE(outcome.error().starts_with(refusal)) << name << ": " << outcome.error();
    EXPECT_EQ(testing::snapshot(installed_.parent_path()), before) << name;
    EXPECT_EQ(testing::whole_app_version(installed_), "1.1.1") << name;
  }
}

// Reproduces the attack: while the prompt is open, another process of the
// same user rewrites what was staged for the step, the program included,
// and replaces the signature with one of its own. Root then installs
// nothing it has not verified.
TEST_F(AdministratorPath, RewritingTheStagedFilesDuringThePromptInstallsNothing) {
  const std::string evil = testing::app_archive("6.6.6");
  const std::string evil_signature = minisign_signature(keys_->path(), "other", evil);
  const std::string evil_program = "#!/bin/sh\necho 6.6.6\n";
  struct Attack {
    const char* name;
    std::function<void(const fs::path& staged)> rewrite;
  };
  // Any file named to the step is rewritten in place or replaced; any folder
  // gets the attacker's program (what the step was once handed).
  const auto rewrite_everything = [&](bool keep_signature) {
    return [&, keep_signature](const fs::path& staged) {
      if (fs::is_directory(fs::symlink_status(staged))) {
        testing::write_file(staged / "tamblin", evil_program);
      } else if (testing::read_file(staged).starts_with("\x1f\x8b")) {
        testing::write_file(staged, evil);
      } else if (!keep_signature) {
        testing::write_file(staged, evil_signature);
      }
    };
  };
  const Attack attacks[] = {
      {"archive rewritten, signature kept", rewrite_everything(true)},
      {"archive rewritten, signature of another key", rewrite_everything(false)},
      {"archive replaced by a link to another",
       [&](const fs::path& staged) {
         if (fs::is_directory(fs::symlink_status(staged))) return testing::write_file(staged / "tamblin", evil_program);
         if (!testing::read_file(staged).starts_with("\x1f\x8b")) return;
         testing::write_file(temporary_ / "evil.tar.gz", evil);
         fs::remove(staged);
         fs::create_symlink(temporary_ / "evil.tar.gz", staged);
       }},
  };
  for (const auto& [name, rewrite] : attacks) {
    const auto report = install_unprivileged(update(), installed_, temporary_, [&](const std::vector<std::string>& argv) {
      for (std::size_t i = 2; i < argv.size(); ++i) rewrite(argv[i]);  // as the user, before the step runs
      return run_step_as_root(argv);
    });
    EXPECT_EQ(report.outcome, kAdministratorMoveFailedMessage) << name;
    fs::remove(temporary_ / "evil.tar.gz");
    expect_untouched(name);
  }
}

// Another local user, allowed through the prompt, hands the step a file only
// root may read, as the signature or as the archive, and reads what the step
// answers: the same fixed sentence as for a file that is not there, with
// nothing of the file's bytes, size or kind in it.
TEST_F(AdministratorPath, ASecondUserLearnsNothingOfARootOnlyFileFromTheStep) {
  const fs::path secrets = scratch_.path() / "secrets";
  fs::create_directories(secrets);
  fs::permissions(secrets, fs::perms(0700));
  // A token that decodes to bytes that are no text, a password line, a
  // file larger than any signature, and the release's own signature.
  const std::string token = testing::encode_base64("\xff\xfe\xfd token 7f3a9c0e5b21d4 \xc0\xc1");
  const std::pair<const char*, std::string> root_only[] = {
      {"token", token},
      {"shadow", "root:$y$j9T$QwErTy0123456789secret:19700:0:99999:7:::\n"},
      {"large", std::string(40 << 10, 'A')},
      {"signature", signature_},
  };
  for (const auto& [name, bytes] : root_only) {
    testing::write_file(secrets / name, bytes);
    fs::permissions(secrets / name, fs::perms(0600));
  }

  // The attacker's own files, written as the attacker.
  const fs::path own = scratch_.path() / "attacker";
  fs::create_directories(own);
  testing::give_to_user(own, testing::kAttackerUser);
  ASSERT_EQ(testing::run_as_user(testing::kAttackerUser,
                                 [&] {
                                   testing::write_file(own / "update.tar.gz", archive_);
                                   testing::write_file(own / "update.sig", signature_);
                                   testing::write_file(own / "token.sig", token);
                                   return 0;
                                 }),
            0);
  const auto step = [&](const fs::path& archive, const fs::path& signature) {
    const auto outcome = install_as_administrator(archive, signature, installed_, identity(), testing::kAttackerUser);
    return outcome ? std::string("installed") : outcome.error();
  };

  const std::string no_signature = step(own / "update.tar.gz", own / "missing.sig");
  EXPECT_EQ(no_signature, kAdministratorSignatureUnreadableMessage);
  const std::string no_archive = step(own / "missing.tar.gz", own / "update.sig");
  EXPECT_EQ(no_archive, kAdministratorArchiveUnreadableMessage);
  for (const auto& [name, bytes] : root_only) {
    const std::string as_signature = step(own / "update.tar.gz", secrets / name);
    EXPECT_EQ(as_signature, no_signature) << name;
    EXPECT_EQ(as_signature.find(bytes.substr(0, 8)), std::string::npos) << name;
    EXPECT_EQ(step(secrets / name, own / "update.sig"), no_archive) << name;
  }
  // Even the attacker's own text is not quoted back.
  EXPECT_EQ(step(own / "update.tar.gz", own / "token.sig"), kInvalidEncodingMessage);
  expect_untouched("root-only files handed to the step");
}

// Signed releases that hold what a release never does are refused by the
// step, whatever key signed them; folders that have no entry of their own are
// 0755 under any file-creation mask of whoever started the prompt.
TEST_F(AdministratorPath, TheStepRefusesSignedArchivesThatPointOutsideTheApp) {
  using Kind = testing::ArchiveEntry::Kind;
  const auto with = [](std::vector<testing::ArchiveEntry> extra) {
    auto entries = testing::app_entries("1.2.0");
    entries.insert(entries.end(), extra.begin(), extra.end());
    return testing::make_tar_gz(entries);
  };
  auto renamed = testing::app_entries("1.2.0");
  for (auto& entry : renamed) entry.path.replace(0, std::string("Tamblin").size(), "Other");
  const std::pair<const char*, std::string> hostile[] = {
      {"an absolute link", with({{"Tamblin/share/passwd", Kind::symlink, 0777, 0, "/etc/passwd"}})},
      {"a link out through another link",
       with({{"Tamblin/share/top", Kind::symlink, 0777, 0, ".."},
             {"Tamblin/share/leak", Kind::symlink, 0777, 0, "top/../.."}})},
      {"another top folder", testing::make_tar_gz(renamed)},
      {"a sparse file", testing::sparse_file_tar("Tamblin/sparse", 4)},
  };
  const fs::path given = scratch_.path() / "given";
  fs::create_directories(given);
  for (const auto& [name, archive] : hostile) {
    testing::write_file(given / "update.tar.gz", archive);
    testing::write_file(given / "update.sig", minisign_signature(keys_->path(), "release", archive));
    const auto before = testing::snapshot(installed_.parent_path());
    const auto outcome = install_as_administrator(given / "update.tar.gz", given / "update.sig", installed_,
                                                  identity(), 0);
    ASSERT_FALSE(outcome) << name;
    EXPECT_TRUE(outcome.error().starts_with("the update archive entry `")) << name << ": " << outcome.error();
    EXPECT_EQ(testing::snapshot(installed_.parent_path()), before) << name;
  }

  // No folder entries at all, and a prompt started under umask 077.
  auto files_only = testing::app_entries("1.2.0");
  std::erase_if(files_only, [](const auto& entry) { return entry.kind == Kind::directory; });
  const std::string archive = testing::make_tar_gz(files_only);
  testing::write_file(given / "update.tar.gz", archive);
  testing::write_file(given / "update.sig", minisign_signature(keys_->path(), "release", archive));
  const mode_t previous = umask(077);
  const auto outcome = install_as_administrator(given / "update.tar.gz", given / "update.sig", installed_,
                                                  identity(), 0);
  umask(previous);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(testing::whole_app_version(installed_), "1.2.0");
  for (const fs::path& folder : {installed_, installed_ / "share"}) {
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << folder;
  }
}

#ifdef TAMBLIN_UPDATER_FAULTS
// The same process rewrites the staged archive right after root has read it:
// root installs exactly the release it verified.
TEST_F(AdministratorPath, RewritingTheArchiveAfterRootReadItChangesNothingRootInstalls) {
  const std::string evil = testing::app_archive("6.6.6");
  const auto report = install_unprivileged(update(), installed_, temporary_, [&](const std::vector<std::string>& argv) {
    set_fault_handler([&](std::string_view step) {
      if (step != "administrator-read") return 0;
      if (seteuid(kUnprivileged) != 0) return EPERM;
      testing::write_file(argv[2], evil);
      return seteuid(0) == 0 ? 0 : EPERM;
    });
    const bool ran = run_step_as_root(argv);
    set_fault_handler({});
    return ran;
  });
  EXPECT_EQ(report.outcome, "installed");
  EXPECT_EQ(testing::whole_app_version(installed_), "1.2.0");
  EXPECT_EQ(testing::names_in(installed_.parent_path()), std::vector<std::string>{"Tamblin"});
}
#endif

}  // namespace
}  // namespace tamblin::updater
