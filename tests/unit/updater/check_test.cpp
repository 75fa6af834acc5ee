// The endpoint loop against a real HTTPS server on the loopback interface.
#include "updater/check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <variant>

#include "app_fixture.hpp"
#include "test_support.hpp"
#include "updater/app_folder.hpp"
#include "updater/check_command.hpp"

namespace tamblin::updater {
namespace {

using testing::LocalHttpsServer;
using testing::ScratchDirectory;
using testing::write_file;

// CandidateCarriesTheChosenEntry expects both of these strings back unchanged, so they change
// together.
constexpr std::string_view kEntry = R"({"url": "https://downloads.example/tamblin.tar.gz", "signature": "c2ln"})";

// The manifest lists a single platform, so `platform_key` alone decides whether the client of
// these tests finds an entry for itself.
std::string manifest(std::string_view version, std::string_view platform_key) {
  return R"({"version": ")" + std::string(version) + R"(", "pub_date": "2024-05-01T10:00:00Z", "platforms": {")" +
         std::string(platform_key) + R"(": )" + std::string(kEntry) + "}}";
}

// The scratch directory and the HTTPS server are started once and shared by all tests of the
// suite. What keeps the tests apart is the server's request log, which is emptied before each one,
// so a test sees only the requests it caused.
class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loopback only, whatever proxy the environment names.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // Both spellings are set because programs differ in which one they read.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    root_ = new ScratchDirectory();
    const auto& dir = root_->path();
    // The leading "v" is deliberate: the tests expect this version to be accepted and reported as
    // "1.2.0".
    testing::write_file(dir / "newer.json", manifest("v1.2.0", "darwin-x86_64"));
    // This key has the bundle type at its end and newer.json's has not; the client accepts both
    // forms.
    testing::write_file(dir / "same.json", manifest("1.1.1", "darwin-x86_64-app"));
    testing::write_file(dir / "same-elsewhere.json", manifest("1.1.1", "windows-x86_64"));
    testing::write_file(dir / "newer-elsewhere.json", manifest("1.2.0", "linux-aarch64-app"));
    // Only a small "v" may lead the version, so this manifest is valid JSON that is still rejected
    // for its version.
    testing::write_file(dir / "upper-v.json", manifest("V1.2.0", "darwin-x86_64"));
    testing::write_file(dir / "not-json.html", "<html>not a manifest</html>");
    server_ = new LocalHttpsServer(dir);
  }
  static void TearDownTestSuite() {
    // The server goes first, as it was given the directory that is deleted next.
    delete server_;
    delete root_;
  }
  void SetUp() override { server_->take_requests(); }

  // Settings for a client that accepts the test server. The key is a filler text, as these tests
  // only check for updates and download nothing.
  static UpdaterSettings trusting_settings(const std::vector<std::string>& endpoints) {
    UpdaterSettings settings;
    settings.endpoints = endpoints;
    settings.pubkey = "unused";
    settings.dangerous_accept_invalid_certs = true;  // the test certificate is self-signed
    return settings;
  }

  // The client is at version 1.1.1 on darwin, x86_64, with bundle type app, so it looks for
  // "darwin-x86_64-app" and then "darwin-x86_64" in a manifest. The endpoints are stored in the
  // client and in its settings alike.
  static UpdateClient client_for(const std::vector<std::string>& endpoints, bool trust_test_certificate = true) {
    UpdaterSettings settings = trusting_settings(endpoints);
    settings.dangerous_accept_invalid_certs = trust_test_certificate;
    return UpdateClient{
        .endpoints = endpoints,
        .identity = {.current_version = *parse_semver("1.1.1"),
                     .target = "darwin",
                     .arch = "x86_64",
                     .bundle_type = "app"},
        .extra_headers = {},
        .installed_bundle = "/Applications/Tamblin.app",
        .settings = settings,
    };
  }

  // The word "unreachable" becomes an address on a port where nothing listens, so the connection
  // fails; other paths go to the test server.
  static std::string url(std::string_view path) {
    return path == "unreachable" ? "https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/latest.json"
                                 : server_->url(path);
  }

  // A log line holds the path, the Accept header and the user agent, separated by tabs, and only
  // the part before the first tab is kept. Reading the log also empties it, so a second call
  // returns only what came in between.
  static std::vector<std::string> requested_paths() {
    std::vector<std::string> paths;
    for (const auto& line : server_->take_requests()) paths.push_back(line.substr(0, line.find('\t')));
    return paths;
  }

  static inline ScratchDirectory* root_ = nullptr;
  static inline LocalHttpsServer* server_ = nullptr;
};

// These three types stand for the three results of a check: success without a candidate, success
// with one, and an error text.
struct NoUpdate {};
struct Update {
  std::string version;
};
struct Fails {
  std::string message;  // exact, or a prefix when `prefix_only`
  bool prefix_only = false;
};

// One row of the endpoint loop table. An unreachable endpoint is tried but never appears in
// `contacted`, because the server does not see it.
struct LoopCase {
  std::string name;
  std::vector<std::string> endpoints;  // server paths, or "unreachable"
  std::variant<NoUpdate, Update, Fails> outcome;
  std::vector<std::string> contacted;  // paths the server saw, in order
};

// The outcome alone would not show whether the loop stopped early or went on, so each case also
// compares the list of paths the server was asked for.
TEST_F(UpdateCheck, EndpointLoopOutcomes) {
  const std::string no_platform =
      "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the response "
      "`platforms` object";
  // A length of 10 gives "/redirect/10/newer.json" down to "/redirect/1/newer.json", the requests
  // one chain causes when each answer points to the next lower number.
  const auto redirect_chain = [](int length) {
    std::vector<std::string> paths;
    for (int left = length; left >= 1; --left) paths.push_back("/redirect/" + std::to_string(left) + "/newer.json");
    return paths;
  };
  // Ten redirects make eleven requests, the last for the file itself. In the case with eleven
  // redirects the server sees eleven redirect paths, but the file is never requested, because the
  // eleventh answer is not followed.
  auto followed_chain = redirect_chain(10);
  followed_chain.push_back("/newer.json");

  // A 204, a body that is not JSON and a body that breaks off end the loop at once, even with a
  // valid endpoint next in line. A failed connection, an error status and a manifest with a bad
  // version move it on to the next endpoint. If none succeeds, the last recorded error is
  // reported; a 404 does not replace it, and with nothing but 404s the general message is used.
  const LoopCase cases[] = {
      {"204 first ends the check", {"/status/204", "/newer.json"}, NoUpdate{}, {"/status/204"}},
      {"unreachable, then valid", {"unreachable", "/newer.json"}, Update{"1.2.0"}, {"/newer.json"}},
      {"manifest rejected, then 404",
       {"/upper-v.json", "/status/404"},
       Fails{"invalid value for `version`: invalid character in major version number"},
       {"/upper-v.json", "/status/404"}},
      {"all 404",
       {"/status/404", "/missing.json"},
       Fails{std::string(kNoValidManifestMessage)},
       {"/status/404", "/missing.json"}},
      {"server errors are skipped too",
       {"/status/503", "/newer.json"},
       Update{"1.2.0"},
       {"/status/503", "/newer.json"}},
      {"non-JSON body ends at once",
       {"/not-json.html", "/newer.json"},
       Fails{"error decoding response body: ", true},
       {"/not-json.html"}},
      {"broken-off body ends at once",
       {"/truncated", "/newer.json"},
       Fails{"error reading the response body: ", true},
       {"/truncated"}},
      {"a later success clears an earlier error",
       {"/upper-v.json", "/newer.json"},
       Update{"1.2.0"},
       {"/upper-v.json", "/newer.json"}},
      {"404 keeps the earlier send failure",
       {"unreachable", "/status/404"},
       Fails{"error sending request for url (https://127.0.0.1:", true},
       {"/status/404"}},
      {"same version is no update", {"/same.json"}, NoUpdate{}, {"/same.json"}},
      {"same version without this platform fails",
       {"/same-elsewhere.json"},
       Fails{no_platform},
       {"/same-elsewhere.json"}},
      {"newer without this platform fails", {"/newer-elsewhere.json"}, Fails{no_platform}, {"/newer-elsewhere.json"}},
      {"10 redirects are followed", {"/redirect/10/newer.json"}, Update{"1.2.0"}, followed_chain},
      {"an 11th redirect is refused",
       {"/redirect/11/newer.json"},
       Fails{"error sending request for url (" + server_->url("/redirect/11/newer.json") +
             "): Maximum (10) redirects followed"},
       redirect_chain(11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> endpoints;
    // The addresses are made only now, since the server's port is not fixed in the table.
    for (const auto& path : c.endpoints) endpoints.push_back(url(path));
    const auto outcome = check_for_update(client_for(endpoints));

    if (const auto* fails = std::get_if<Fails>(&c.outcome)) {
      // A failed ASSERT leaves the whole test, so error() below is read only when there is an
      // error; the remaining cases are then not run.
      ASSERT_FALSE(outcome.has_value());
      if (fails->prefix_only) {
        EXPECT_TRUE(outcome.error().starts_with(fails->message)) << outcome.error();
      } else {
        EXPECT_EQ(outcome.error(), fails->message);
      }
    } else {
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      // A success has two layers: the outer one says the check worked, the inner one whether there
      // is a candidate.
      if (const auto* update = std::get_if<Update>(&c.outcome)) {
        ASSERT_TRUE(outcome->has_value());
        EXPECT_EQ((*outcome)->version, update->version);
      } else {
        EXPECT_FALSE(outcome->has_value());
      }
    }
    // This also empties the log for the next case.
    EXPECT_EQ(requested_paths(), c.contacted);
  }
}

TEST_F(UpdateCheck, CandidateCarriesTheChosenEntry) {
  const auto client = client_for({url("/newer.json")});
  const auto outcome = check_for_update(client);
  // The first test guards the second, and the message reads error() only when there is one. The
  // candidate below is a reference into `outcome`, which therefore has to live to the end of the
  // test.
  ASSERT_TRUE(outcome && *outcome) << (outcome ? "no update" : outcome.error());
  const UpdateCandidate& candidate = **outcome;
  EXPECT_EQ(candidate.version, "1.2.0");
  // This comes from the client's identity, not from the manifest.
  EXPECT_EQ(candidate.current_version, "1.1.1");
  EXPECT_EQ(candidate.download_url, "https://downloads.example/tamblin.tar.gz");
  EXPECT_EQ(candidate.signature, "c2ln");
  EXPECT_EQ(candidate.target, "darwin");
  ASSERT_TRUE(candidate.pub_date);
  EXPECT_EQ(candidate.pub_date->year, 2024);
  // The settings travel with the candidate, so a later download can use those the check was made
  // with.
  EXPECT_EQ(candidate.settings.endpoints, client.settings.endpoints);
}

TEST_F(UpdateCheck, SendsAcceptAndProductUserAgent) {
  // The manifest offers the installed version, so there is no candidate, yet the check counts as a
  // success.
  ASSERT_TRUE(check_for_update(client_for({url("/same.json")})));
  const auto requests = server_->take_requests();
  ASSERT_EQ(requests.size(), 1u);
  // The number in the user agent is the client's current version, not the one on offer.
  EXPECT_EQ(requests[0], "/same.json\tapplication/json\ttamblin-updater/1.1.1");
}

TEST_F(UpdateCheck, ExtraAcceptHeaderReplacesTheDefault) {
  auto client = client_for({url("/same.json")});
  // The name is written in lower case on purpose: it still has to replace the default header, and
  // the server must see just this one value.
  client.extra_headers = {{"accept", "application/vnd.custom+json"}};
  ASSERT_TRUE(check_for_update(client));
  const auto requests = server_->take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "/same.json\tapplication/vnd.custom+json\ttamblin-updater/1.1.1");
}

TEST_F(UpdateCheck, TemplateVariablesReachTheServer) {
  // The target's braces are percent-encoded and the others are plain, and both forms have to be
  // filled in.
  auto client = client_for({url("/status/204?v={{current_version}}&t=%7B%7Btarget%7D%7D-{{arch}}-{{bundle_type}}")});
  // The plus sign is the interesting part: in a query a bare "+" can be read as a space, so it has
  // to arrive as "%2B".
  client.identity.current_version = *parse_semver("1.1.1-rc.1+build.5");
  EXPECT_TRUE(check_for_update(client));
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/status/204?v=1.1.1-rc.1%2Bbuild.5&t=darwin-x86_64-app"});
}

TEST_F(UpdateCheck, SelfSignedServerIsRefusedByDefault) {
  const auto outcome = check_for_update(client_for({url("/newer.json")}, /*trust_test_certificate=*/false));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("error sending request for url (")) << outcome.error();
  EXPECT_NE(outcome.error().find("self-signed certificate"), std::string::npos) << outcome.error();
  // The connection fails during the TLS handshake, before a request is sent, so the log stays
  // empty.
  EXPECT_TRUE(requested_paths().empty());
}

TEST_F(UpdateCheck, HostNamesAreCheckedUnlessTheFlagSaysOtherwise) {
  // The certificate names 127.0.0.1 only, so "localhost" does not match it.
  const std::string endpoint = "https://localhost:" + std::to_string(server_->port()) + "/newer.json";
  // The client already accepts invalid certificates, which shows that this setting does not switch
  // off the host name check.
  auto client = client_for({endpoint});
  const auto refused = check_for_update(client);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("localhost"), std::string::npos) << refused.error();

  // Only the settings change between the two checks, so the different result comes from this flag.
  client.settings.dangerous_accept_invalid_hostnames = true;
  const auto accepted = check_for_update(client);
  ASSERT_TRUE(accepted && *accepted) << (accepted ? "no update" : accepted.error());
}

TEST_F(UpdateCheck, RedirectToPlainHttpNeedsTheInsecureTransportFlag) {
  // No plain HTTP server is needed: with nothing on this port, the two checks fail with different
  // texts, and the text shows whether the redirect was followed.
  const std::string plain = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/latest.json";
  // The server redirects to the address after the question mark.
  auto client = client_for({url("/location?" + plain)});
  const auto refused = check_for_update(client);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Protocol \"http\" not supported"), std::string::npos) << refused.error();

  // With the flag the redirect is followed (and then finds nothing listening).
  client.settings.dangerous_insecure_transport_protocol = true;
  const auto followed = check_for_update(client);
  ASSERT_FALSE(followed);
  EXPECT_NE(followed.error().find("Failed to connect to 127.0.0.1"), std::string::npos) << followed.error();
}

// The command reduces a check to the new version's text, to nothing, or to an error, after looking
// at where the program lies.
TEST_F(UpdateCheck, CommandAnswersTheVersionTextOrNothing) {
  const BuildIdentity identity{
      .current_version = *parse_semver("1.1.1"),
      .target = "darwin",
      .arch = "x86_64",
      .bundle_type = "app",
      .app_id = std::string(testing::kAppId)};
  ScratchDirectory scratch;
  const std::filesystem::path app = scratch.path() / "Tamblin", executable = app / "tamblin";
  std::filesystem::create_directories(app);
  // The marker has the id but no version line, and the program file is never created; the check
  // asks for neither.
  write_file(app / ".tamblin-app", std::string(testing::kAppId) + "\n");
  // An empty optional means the check worked and found nothing newer, which is a different reply
  // from an error.
  const struct {
    std::vector<std::string> endpoints;
    std::expected<std::optional<std::string>, std::string> reply;
  } cases[] = {
      {{url("/newer.json")}, std::optional<std::string>("1.2.0")},
      {{url("/same.json")}, std::optional<std::string>()},
      {{url("/status/204")}, std::optional<std::string>()},
      {{}, std::unexpected(std::string(kNoEndpointsMessage))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_update_command(trusting_settings(c.endpoints), identity, executable), c.reply);
  }
  // The program's path may itself be an error; the command then returns that text, although the
  // endpoint has an update to offer.
  const std::expected<std::filesystem::path, std::string> refused = std::unexpected("symbolic link refused");
  EXPECT_EQ(check_update_command(trusting_settings({url("/newer.json")}), identity, refused),
            std::unexpected(std::string("symbolic link refused")));
  // A copy outside an app folder does not even ask: no update could be put in place.
  requested_paths();
  // This path lies directly in the scratch directory, which has no marker of its own.
  EXPECT_EQ(check_update_command(trusting_settings({url("/newer.json")}), identity, scratch.path() / "tamblin"),
            std::unexpected(std::string(kNotAnAppFolderMessage)));
  EXPECT_TRUE(requested_paths().empty());
}

}  // namespace
}  // namespace tamblin::updater
