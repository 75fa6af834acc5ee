// The installation command end to end: a bundle tree packed with tar and
// gzip and signed with minisign at test time, served with its manifest by the
// local HTTPS server, installed over a bundle in a scratch directory.
#include "updater/install_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "app_fixture.hpp"
#include "archive_builder.hpp"
#include "bundle_snapshot.hpp"
#include "test_support.hpp"
#include "updater/app_folder.hpp"
#include "updater/http_status.hpp"
#include "updater/signature.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;
using testing::encode_base64;
using testing::read_file;
using testing::write_file;

// The argument list is taken by value so that the program's path can go in front of it. A nonzero
// exit status becomes an exception, so a failed key generation or signing stops the suite's set-up
// instead of leaving a test to run without its key or signature.
void minisign(std::vector<std::string> args) {
  args.insert(args.begin(), TAMBLIN_TEST_MINISIGN);
  if (testing::run_program(args) != 0) throw std::runtime_error("minisign failed");
}

// A release as the build would publish it, its top folder named for the
// release, so that installing shows the installed name is kept.
void make_release_tree(const fs::path& app) {
  testing::make_app_folder(app, "1.2.0");
  // A mode of its own for one file: tar records it, so an unpacker that gave files one default
  // mode would change it.
  fs::permissions(app / "share/notes-1.2.0.txt", fs::perms(0640));
  // Fixed times in the past, 100 seconds apart, cannot be mistaken for the time of the
  // installation. `current` gets 1650000100 and the empty path, which is the app folder itself,
  // comes last with 1650000600. Contents come before the folder that holds them.
  long long time = 1'650'000'000;
  for (const char* path : {"current", "tamblin", ".tamblin-app", "share/notes-1.2.0.txt", "share", ""})
    testing::set_mtime(app / path, time += 100);
}

// Keys, archives, manifests and the HTTPS server are made once for the suite, because they are
// costly and the tests just read them. The installed app, the scratch folder and the counter of
// administrator requests are new for each test. The suite's objects are held by plain static
// pointers, created in SetUpTestSuite and deleted in TearDownTestSuite.
class InstallCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps requests to the local server away from a proxy named in the developer's environment.
    // Both spellings are set because programs differ in which one they read.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    suite_ = new testing::ScratchDirectory();
    const fs::path dir = suite_->path(), served = dir / "served";
    fs::create_directories(served);
    // Two key pairs: the public half of `release` becomes the configured key, while `other` makes
    // signatures that are well formed but come from the wrong key. The -W flag leaves the secret
    // key without a password, so that signing does not stop at a prompt.
    for (const char* name : {"release", "other"}) {
      const std::string base = (dir / name).string();
      minisign({"-G", "-W", "-p", base + ".pub", "-s", base + ".key"});
    }
    // A release's single top folder; the installed folder has another name.
    release_ = dir / "release" / "Tamblin";
    make_release_tree(release_);
    // Packing from the parent folder makes the entry names start with `Tamblin/` instead of the
    // scratch directory's path.
    ASSERT_EQ(testing::run_program({"tar", "-C", release_.parent_path().string(), "-czf",
                                    (served / "tamblin.tar.gz").string(), "Tamblin"}),
              0);
    std::string tampered = read_file(served / "tamblin.tar.gz");
    // One bit flipped in the middle: the length stays the same, but the signature made for the
    // good archive no longer fits.
    tampered[tampered.size() / 2] ^= 0x20;
    write_file(served / "tampered.tar.gz", tampered);
    // This archive is later signed with the release key, so it passes the signature check and has
    // to be refused for its second entry, which climbs out of the top folder.
    write_file(served / "hostile.tar.gz",
               testing::make_tar_gz({{"Tamblin/share", testing::ArchiveEntry::Kind::directory, 0755, 0, ""},
                                     {"Tamblin/../escaped", testing::ArchiveEntry::Kind::file, 0644, 0, "x"}}));
    // Signed, but no app: nothing but the top folder, or everything but the program.
    write_file(served / "empty.tar.gz",
               testing::make_tar_gz({{"Tamblin", testing::ArchiveEntry::Kind::directory, 0755, 0, ""}}));
    auto without_program = testing::app_entries("1.2.0");
    // Everything but the program stays, marker included, so the refusal can be put down to the
    // missing program alone.
    std::erase_if(without_program, [](const auto& entry) { return entry.path == "Tamblin/tamblin"; });
    write_file(served / "no-program.tar.gz", testing::make_tar_gz(without_program));
    // Signed releases older than the installed one, or that do not say their
    // version, however new the unsigned manifest claims they are.
    write_file(served / "older.tar.gz", testing::app_archive("1.0.0"));
    auto unversioned = testing::app_entries("1.2.0");
    // The marker is cut down to the line with the app id, which still identifies the app but gives
    // no version.
    for (auto& entry : unversioned)
      if (entry.path == "Tamblin/.tamblin-app") entry.data = std::string(testing::kAppId) + "\n";
    write_file(served / "unversioned.tar.gz", testing::make_tar_gz(unversioned));

    // Signs a served archive and returns the whole signature file in base64, the form the manifest
    // carries. The key's name is part of the signature's file name, so signing one archive with
    // both keys gives two files, such as tamblin.tar.gz.release.minisig and
    // tamblin.tar.gz.other.minisig. They are written beside the served folder, not into it.
    const auto sign = [&](const char* file, const char* key) {
      const fs::path signature = dir / (std::string(file) + "." + key + ".minisig");
      minisign({"-S", "-s", (dir / (std::string(key) + ".key")).string(), "-m", (served / file).string(), "-x",
                signature.string()});
      return encode_base64(read_file(signature));
    };
    const std::string good = sign("tamblin.tar.gz", "release");
    // The server has to exist before the manifests are written, because each of them holds a full
    // download address obtained from it.
    server_ = new testing::LocalHttpsServer(served);
    // Writes a manifest with a single platform entry. Its key has to agree with the target,
    // architecture and bundle type that install() puts in the identity, or no entry would be
    // found.
    const auto manifest = [&](const char* name, const char* version, const std::string& path,
                              const std::string& signature) {
      write_file(served / name, R"({"version": ")" + std::string(version) +
                                    R"(", "platforms": {"linux-x86_64-app": )" + R"({"url": ")" + server_->url(path) +
                                    R"(", "signature": ")" + signature + "\"}}}");
    };
    manifest("newer.json", "1.2.0", "/tamblin.tar.gz", good);
    // Equal to the installed version, so the command is expected to answer false without asking
    // for the archive.
    manifest("same.json", "1.1.1", "/tamblin.tar.gz", good);
    manifest("other-key.json", "1.2.0", "/tamblin.tar.gz", sign("tamblin.tar.gz", "other"));
    // The signature belongs to the untouched archive, which is what makes the altered download
    // fail verification.
    manifest("tampered.json", "1.2.0", "/tampered.tar.gz", good);
    // These two paths name the HTTP status that the download is to be answered with. 599 has no
    // registered reason phrase, which exercises the placeholder in the message.
    manifest("missing.json", "1.2.0", "/status/404", good);
    manifest("teapot.json", "1.2.0", "/status/599", good);
    manifest("hostile.json", "1.2.0", "/hostile.tar.gz", sign("hostile.tar.gz", "release"));
    manifest("empty.json", "1.2.0", "/empty.tar.gz", sign("empty.tar.gz", "release"));
    manifest("no-program.json", "1.2.0", "/no-program.tar.gz", sign("no-program.tar.gz", "release"));
    manifest("older.json", "9.0.0", "/older.tar.gz", sign("older.tar.gz", "release"));
    manifest("unversioned.json", "1.2.0", "/unversioned.tar.gz", sign("unversioned.tar.gz", "release"));
    pubkey_ = encode_base64(read_file(dir / "release.pub"));
  }
  // The server goes first, since it serves files out of the scratch directory that is deleted
  // after it.
  static void TearDownTestSuite() {
    delete server_;
    delete suite_;
  }

  void SetUp() override {
    // The folder's name has a space and differs from the archive's `Tamblin`, so an installer that
    // took the name from the archive would be noticed.
    installed_ = scratch_.path() / "Applications/Tamblin 1.1";
    testing::make_app_folder(installed_, "1.1.1");
    fs::create_directories(temporary_);
    // The value is copied because the pointer from getenv may not outlive the setenv below. An
    // empty optional means the variable was unset, which TearDown restores differently from an
    // empty value.
    previous_tmpdir_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", temporary_.c_str(), 1);  // to see the working directories go
    // The server is shared by the suite, so requests left over from an earlier test are dropped
    // here.
    server_->take_requests();
  }
  void TearDown() override {
    if (previous_tmpdir_)
      setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // Runs the command as an app of version 1.1.1 whose program lies in `executable_folder`, or in
  // the installed app if that is empty. True means installed, false means nothing newer, and an
  // error carries its message.
  std::expected<bool, std::string> install(std::string_view manifest, const fs::path& executable_folder = {}) {
    UpdaterSettings settings;
    settings.endpoints = {server_->url(manifest)};
    settings.pubkey = pubkey_;
    settings.dangerous_accept_invalid_certs = true;  // the throwaway certificate
    const BuildIdentity identity{
        .current_version = *parse_semver("1.1.1"),
        .target = "linux",
        .arch = "x86_64",
        .bundle_type = "app",
        .app_id = std::string(testing::kAppId)};
    const fs::path folder = executable_folder.empty() ? installed_ : executable_folder;
    // The request for administrator rights is counted and refused. The tests can then check that
    // an installation into a writable folder did not ask for them.
    return install_update_command(settings, identity, folder / "tamblin", [this](const std::vector<std::string>&) {
      ++administrator_requests_;
      return false;
    });
  }

  // Paths the server saw, with the Accept header sent.
  static std::vector<std::string> requests() {
    std::vector<std::string> seen;
    // Cuts off the last tab-separated field of each logged line and keeps the path and the Accept
    // header. Taking the log also empties it, so each call sees just the requests made since the
    // one before.
    for (const auto& line : server_->take_requests()) seen.push_back(line.substr(0, line.rfind('\t')));
    return seen;
  }

  testing::ScratchDirectory scratch_;
  fs::path installed_;
  // Built from `scratch_`, which therefore has to be declared before it.
  const fs::path temporary_ = scratch_.path() / "tmp";
  std::optional<std::string> previous_tmpdir_;
  int administrator_requests_ = 0;
  static inline testing::ScratchDirectory* suite_ = nullptr;
  static inline testing::LocalHttpsServer* server_ = nullptr;
  static inline fs::path release_;
  static inline std::string pubkey_;
};

TEST_F(InstallCommand, ReplacesTheInstalledBundleInPlace) {
  // Taken before the installation and compared in whole seconds with "not earlier than", because
  // the installation may finish within the same second.
  const std::time_t started = std::time(nullptr);
  auto installed = install("/newer.json");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(*installed);

  // The release's tree, entry for entry, under the installed name; only the
  // bundle directory's own time is renewed.
  auto expected = testing::snapshot(release_);
  auto got = testing::snapshot(installed_);
  // The two trees compare equal even though the top folder's time differs, which is why that time
  // is checked separately below.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(testing::whole_app_version(installed_), "1.2.0");
  EXPECT_EQ(fs::status(installed_).permissions(), fs::perms(0755));
  struct stat bundle {};
  ASSERT_EQ(stat(installed_.c_str(), &bundle), 0);
  EXPECT_GE(bundle.st_mtim.tv_sec, started);

  // The working folder beside the app is gone; the temporary folder was never used.
  EXPECT_EQ(testing::names_in(scratch_.path() / "Applications"), std::vector<std::string>{"Tamblin 1.1"});
  EXPECT_TRUE(fs::is_empty(temporary_));
  // The manifest is asked for as JSON and the archive as a byte stream, once each and in this
  // order.
  EXPECT_EQ(requests(),
            (std::vector<std::string>{"/newer.json\tapplication/json", "/tamblin.tar.gz\tapplication/octet-stream"}));
  EXPECT_EQ(administrator_requests_, 0);
}

// The identity still says 1.1.1 after the first installation, as it would in a process that has
// not been restarted. The second call therefore finds 1.2.0 newer again and has to cope with an
// app folder that already holds it.
TEST_F(InstallCommand, InstallsTheSameReleaseAgainUntilRestarted) {
  ASSERT_EQ(install("/newer.json"), true);
  ASSERT_EQ(install("/newer.json"), true);
  EXPECT_EQ(testing::snapshot(installed_).size(), testing::snapshot(release_).size());
  EXPECT_TRUE(fs::is_empty(temporary_));
}

// One manifest that must not lead to an installation. The outcome is either false, for nothing
// newer, or the expected error. With `prefix_only` the message has to start with that error and
// may go on with details, so the outcome must then hold an error.
struct Refusal {
  const char* manifest;
  std::expected<bool, std::string> outcome;
  std::vector<std::string> requested;
  bool prefix_only = false;
};

TEST_F(InstallCommand, NothingIsWrittenUnlessTheArchiveIsNewerAndProven) {
  const Refusal cases[] = {
      {"/same.json", false, {"/same.json\tapplication/json"}},
      {"/other-key.json",
       std::unexpected(std::string(kDifferentKeyMessage)),
       {"/other-key.json\tapplication/json", "/tamblin.tar.gz\tapplication/octet-stream"}},
      {"/tampered.json",
       std::unexpected(std::string(kVerificationFailedMessage)),
       {"/tampered.json\tapplication/json", "/tampered.tar.gz\tapplication/octet-stream"}},
      {"/missing.json",
       std::unexpected(std::string("`Download request failed with status: 404 Not Found`")),
       {"/missing.json\tapplication/json", "/status/404\tapplication/octet-stream"}},
      {"/teapot.json",
       std::unexpected(std::string("`Download request failed with status: 599 <unknown status code>`")),
       {"/teapot.json\tapplication/json", "/status/599\tapplication/octet-stream"}},
      {"/hostile.json",
       std::unexpected(std::string("the update archive entry `Tamblin/../escaped` contains `..`")),
       {"/hostile.json\tapplication/json", "/hostile.tar.gz\tapplication/octet-stream"},
       true},
      {"/empty.json",
       std::unexpected(std::string("the update holds no `tamblin` program in its top folder")),
       {"/empty.json\tapplication/json", "/empty.tar.gz\tapplication/octet-stream"},
       true},
      {"/no-program.json",
       std::unexpected(std::string("the update holds no `tamblin` program in its top folder")),
       {"/no-program.json\tapplication/json", "/no-program.tar.gz\tapplication/octet-stream"},
       true},
      {"/older.json",
       std::unexpected(std::string("the update holds version 1.0.0, which is not newer than the installed version "
                                   "1.1.1, so it is not installed")),
       {"/older.json\tapplication/json", "/older.tar.gz\tapplication/octet-stream"}},
      {"/unversioned.json",
       std::unexpected(std::string("the update does not say which version it holds")),
       {"/unversioned.json\tapplication/json", "/unversioned.tar.gz\tapplication/octet-stream"},
       true},
  };
  for (const auto& [manifest, outcome, requested, prefix_only] : cases) {
    // The snapshot covers the folder around the app, so a working folder left beside it counts as
    // a change. It is taken anew for each case.
    const auto before = testing::snapshot(scratch_.path() / "Applications");
    auto got = install(manifest);
    if (prefix_only) {
      ASSERT_FALSE(got) << manifest;
      EXPECT_TRUE(got.error().starts_with(outcome.error())) << manifest << ": " << got.error();
    } else {
      EXPECT_EQ(got, outcome) << manifest << ": " << (got ? "" : got.error());
    }
    EXPECT_EQ(testing::snapshot(scratch_.path() / "Applications"), before) << manifest;
    EXPECT_TRUE(fs::is_empty(temporary_)) << manifest;  // nothing unpacked beside the app either
    // Reading the requests also clears them for the next case.
    EXPECT_EQ(requests(), requested) << manifest;
  }
  EXPECT_EQ(administrator_requests_, 0);
}

TEST_F(InstallCommand, ACopyOutsideAnAppFolderIsLeftAlone) {
  // A binary copied into a bin folder: its folder is never replaced, and the
  // update server is not even asked.
  const fs::path bin = scratch_.path() / "bin";
  fs::create_directories(bin);
  write_file(bin / "tamblin", "#!/bin/sh\necho 1.1.1\n");
  write_file(bin / "unrelated", "someone else's");
  // Covers the whole scratch directory, so the bin folder, the installed app beside it and the
  // temporary folder all have to stay as they are.
  const auto before = testing::snapshot(scratch_.path());
  EXPECT_EQ(install("/newer.json", bin), std::unexpected(std::string(kNotAnAppFolderMessage)));
  EXPECT_EQ(testing::snapshot(scratch_.path()), before);
  EXPECT_TRUE(requests().empty());
}

TEST(DownloadStatusMessage, NamesTheCodeAndItsReasonPhrase) {
  // The backticks are part of the message. Besides errors the cases take a redirect and a code
  // without a registered phrase, since the text depends on the code alone.
  const std::pair<long, const char*> cases[] = {
      {404, "`Download request failed with status: 404 Not Found`"},
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {302, "`Download request failed with status: 302 Found`"},
      {199, "`Download request failed with status: 199 <unknown status code>`"},
  };
  for (const auto& [status, message] : cases) EXPECT_EQ(download_status_message(status), message);
}

}  // namespace
}  // namespace tamblin::updater
