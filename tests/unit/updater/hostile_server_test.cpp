// A broken or hostile update server can neither hang the updater nor fill
// its memory: every request ends with its own text within a bound set by
// the network limits (shortened here so the table runs in seconds).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "test_support.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"

namespace tamblin::updater {
namespace {

using namespace std::chrono_literals;
using testing::LocalHttpsServer;
using testing::ScratchDirectory;
using testing::SilentListener;

// 2 to the power of 20, or 1048576 bytes.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// The limits are spaced so that each can be seen alone. The stall limit ends a transfer that
// brings fewer than 64 bytes in a second, while the three seconds for a manifest end one that
// stays just above that rate. The archive limit is four times the manifest limit, so the message
// tells which one applied.
NetworkLimits short_limits() {
  NetworkLimits limits;
  limits.connect_timeout = 1s;
  limits.stall_time = 1s;
  limits.stall_min_bytes = 64;
  limits.manifest_time = 3s;
  limits.max_manifest_bytes = 1 * kMiB;
  limits.max_archive_bytes = 4 * kMiB;
  return limits;
}

// A client with a single endpoint, so an error that would only move the loop on still ends the
// check.
UpdateClient client_for(const std::string& endpoint) {
  UpdaterSettings settings;
  settings.endpoints = {endpoint};
  settings.pubkey = "unused";
  settings.dangerous_accept_invalid_certs = true;  // the test certificate is self-signed
  settings.network = short_limits();
  return UpdateClient{
      .endpoints = settings.endpoints,
      .identity = {.current_version = *parse_semver("1.1.1"), .target = "linux", .arch = "x86_64", .bundle_type = "app", .app_id = "app.tamblin.test"},
      .extra_headers = {},
      .installed_bundle = "/opt/Tamblin",
      .settings = settings,
  };
}

// The process's peak resident memory in KiB, from now on.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// The kernel reports the peak as "VmHWM:", blanks, a number and "kB". The offset of 6 skips the
// label, and atol skips the blanks and stops after the digits. The result is -1 when no such line
// can be read.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

enum class Request { check, download };

struct HostileCase {
  std::string name;
  Request request;
  std::string path;  // on the server, or "" for a port that never finishes a handshake
  std::string message;
  bool prefix_only = false;
};

// One scratch directory, one HTTPS server and one silent port serve the whole suite.
class HostileServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before any request is made, so that a proxy named in the environment cannot stand
    // between the updater and the test servers.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    root_ = new ScratchDirectory();
    server_ = new LocalHttpsServer(root_->path());
    silent_ = new SilentListener();
  }
  static void TearDownTestSuite() {
    delete silent_;
    delete server_;
    delete root_;
  }

  // The empty path selects the silent port; the table uses it for the handshake cases.
  static std::string url(const std::string& path) {
    return path.empty() ? "https://127.0.0.1:" + std::to_string(silent_->port()) + "/latest.json"
                        : server_->url(path);
  }

  // Brings both kinds of request to one result type, so a single table can hold them. A check that
  // succeeds is reduced to a fixed text, because the table expects errors only.
  static std::expected<std::string, std::string> run(Request request, const std::string& address) {
    const UpdateClient client = client_for(address);
    if (request == Request::check) {
      auto outcome = check_for_update(client);
      if (!outcome) return std::unexpected(outcome.error());
      return std::string("a check outcome");
    }
    // The candidate is made by hand with the address under test as its download URL, so no
    // manifest is needed before the download.
    const UpdateCandidate candidate{.version = "1.2.0",
                                    .current_version = "1.1.1",
                                    .download_url = address,
                                    .signature = "unused",
                                    .notes = {},
                                    .pub_date = {},
                                    .target = "linux",
                                    .settings = client.settings};
    return download_update_archive(client, candidate);
  }

  static inline ScratchDirectory* root_ = nullptr;
  static inline LocalHttpsServer* server_ = nullptr;
  static inline SilentListener* silent_ = nullptr;
};

TEST_F(HostileServer, EveryRequestEndsWithItsOwnTextInBoundedTimeAndMemory) {
  // The address is part of the expected messages, so it is fetched before the table is built.
  const std::string silent_url = url("");
  // "/trickle/100" brings fewer than 64 bytes in a second and meets the stall limit, while
  // "/trickle/5" stays above it until the manifest's three seconds are over. With status 500 the
  // endless body is not what gets reported: a check skips the endpoint and ends with the general
  // message, and a download names the status. A size announced over the limit has its own text, so
  // 5 MiB against 4 MiB is told apart from a body that grows past the limit.
  const HostileCase cases[] = {
      {"never finishes the handshake: manifest", Request::check, "",
       "error sending request for url (" + silent_url + "): no connection within 1 second"},
      {"never finishes the handshake: archive", Request::download, "",
       "error sending request for url (" + silent_url + "): no connection within 1 second"},
      {"never answers the request: manifest", Request::check, "/silent",
       "error sending request for url (" + url("/silent") + "): the server sent less than 64 bytes in 1 second"},
      {"never answers the request: archive", Request::download, "/silent",
       "error sending request for url (" + url("/silent") + "): the server sent less than 64 bytes in 1 second"},
      {"trickles a byte at a time: manifest", Request::check, "/trickle/100",
       "error reading the response body: the server sent less than 64 bytes in 1 second"},
      {"trickles a byte at a time: archive", Request::download, "/trickle/100",
       "error reading the response body: the server sent less than 64 bytes in 1 second"},
      {"trickles just fast enough: the manifest's own time runs out", Request::check, "/trickle/5",
       "The update manifest did not arrive within 3 seconds"},
      {"endless 200 body: manifest", Request::check, "/endless/200",
       "The update manifest is larger than the limit of 1 MiB"},
      {"endless 200 body: archive", Request::download, "/endless/200",
       "The update archive is larger than the limit of 4 MiB"},
      {"endless 500 body: manifest", Request::check, "/endless/500",
       std::string(kNoValidManifestMessage)},
      {"endless 500 body: archive", Request::download, "/endless/500",
       "`Download request failed with status: 500 Internal Server Error`"},
      {"archive announced over the limit", Request::download, "/sized/" + std::to_string(5 * kMiB),
       "The update archive is larger than the limit of 4 MiB (the server announced 5 MiB)"},
      {"manifest announced over the limit", Request::check, "/sized/" + std::to_string(2 * kMiB),
       "The update manifest is larger than the limit of 1 MiB (the server announced 2 MiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The peak is reset for each case, as otherwise the highest use of an earlier case would hide
    // growth in this one. The growth allowed below is 16 * 1024 KiB, or 16 MiB, four times the
    // archive limit.
    reset_peak_memory();
    const long before = peak_memory_kib();
    // The steady clock is not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = run(c.request, url(c.path));
    const auto took = std::chrono::steady_clock::now() - started;

    // Leaves the test on an unexpected success, because error() may only be read when there is an
    // error.
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), c.message);
    // Limits of one to three seconds; curl looks at an idle transfer about
    // once a second.
    EXPECT_LT(took, 6s);
    // Never much more than the larger body limit.
    EXPECT_LT(peak_memory_kib() - before, 16 * 1024) << "KiB";
  }
}

// The body is exactly 4 MiB, or 4194304 bytes, which shows that the limit itself is still allowed
// and only more than that is refused.
TEST_F(HostileServer, ArchivesWithinTheLimitsArrive) {
  const auto whole = run(Request::download, url("/sized/" + std::to_string(4 * kMiB)));
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(whole->size(), 4 * kMiB);
}

}  // namespace
}  // namespace tamblin::updater
