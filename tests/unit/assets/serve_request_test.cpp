/*
 * Sends URLs through serve_request and checks the status, headers and body that come back. The
 * packaged table shows normal service, where the launcher page answers unknown paths. Small
 * fixture tables show what the packaged one cannot: damaged streams, no launcher, folder pages and
 * script hashes. The path is cut from the URL and decoded, candidate keys are tried in turn, and
 * the first one that decompresses supplies the body.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "asset_fixture.hpp"
#include "assets/assets.hpp"

namespace tamblin::assets {
namespace {

using testing::brotli;
using testing::configured_page;
using testing::FixtureTable;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Headers are compared as a vector, so their order is part of the expectation, not just their
// presence.
Headers expected_headers(std::string content_type) {
  return {{"Access-Control-Allow-Origin", "shell://localhost"},
          {"Content-Type", std::move(content_type)}};
}

struct PackagedCase {
  std::string url;
  std::string served_file;  // configured page file expected as the body
  std::string content_type;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PackagedCase& c, std::ostream* out) { *out << c.url; }

class PackagedRequest : public ::testing::TestWithParam<PackagedCase> {};

// Comparing with the configured file on disk proves that the right asset answered, which status
// and type alone would not show for the many URLs that fall back to the launcher.
TEST_P(PackagedRequest, ServesTheExpectedAsset) {
  const PackagedCase& c = GetParam();
  const auto response = serve_request(packaged_assets(), c.url);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers, expected_headers(c.content_type));
  EXPECT_EQ(response.body, configured_page(c.served_file));
}

// The path ends at the first "?" or "#", whichever comes first: "/desktop.js#y?x=1" leaves
// "desktop.js". Slashes around it are ignored, and an empty path means "index.html". Escapes are
// decoded before the lookup, so "desktop%2Ejs" finds the script.
INSTANTIATE_TEST_SUITE_P(
    Urls, PackagedRequest,
    ::testing::Values(
        PackagedCase{"shell://localhost", "index.html", "text/html"},
        PackagedCase{"shell://localhost/", "index.html", "text/html"},
        PackagedCase{"shell://localhost/index.html", "index.html", "text/html"},
        PackagedCase{"shell://localhost/desktop.css?x=1#y", "desktop.css", "text/css"},
        PackagedCase{"shell://localhost/desktop.js#y?x=1", "desktop.js", "text/javascript"},
        PackagedCase{"shell://localhost/desktop.js/", "desktop.js", "text/javascript"},
        PackagedCase{"shell://localhost//desktop.css", "desktop.css", "text/css"},
        // No key is formed from "desktop" alone, so the launcher answers.
        PackagedCase{"shell://localhost/desktop", "index.html", "text/html"},
        // Found through the ".html" candidate.
        PackagedCase{"shell://localhost/index", "index.html", "text/html"},
        PackagedCase{"shell://localhost/desktop%2Ejs", "desktop.js", "text/javascript"},
        PackagedCase{"shell://localhost/desktop%2ecss", "desktop.css", "text/css"},
        PackagedCase{"shell://localhost/settings", "index.html", "text/html"},
        PackagedCase{"shell://localhost/settings/", "index.html", "text/html"},
        PackagedCase{"shell://localhost/chat/new?app=desktop", "index.html", "text/html"},
        PackagedCase{"shell://localhost?desktop.js", "index.html", "text/html"},
        PackagedCase{"shell://localhost/%zz", "index.html", "text/html"},
        PackagedCase{"shell://localhost/%E2%82", "index.html", "text/html"},
        // Any other prefix leaves the path empty.
        PackagedCase{"https://tamblin.app/desktop.js", "index.html", "text/html"},
        // The type follows the requested path, not the asset that answered:
        // a missing stylesheet gets the launcher page labelled as CSS, which
        // a browser then refuses to apply.
        PackagedCase{"shell://localhost/missing.css", "index.html", "text/css"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The body is spelled out here instead of naming a file, because error texts are compared as well.
struct FixtureCase {
  std::string url;
  int status;
  std::string content_type;
  std::string body;
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace as
// FixtureCase.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.url; }

class RequestWithoutLauncher : public ::testing::TestWithParam<FixtureCase> {};

// Only a stylesheet and a page whose stream is damaged: unknown paths have
// nowhere to fall back to.
TEST_P(RequestWithoutLauncher, AnswersAsExpected) {
  // The two pages fail differently: one holds bytes that are no Brotli stream, the other the first
  // three bytes of a valid one.
  const FixtureTable fixture{{"/style.css", brotli("p{}")},
                             {"/broken.html", "\x0b\x01\x80not brotli"},
                             {"/truncated.html", brotli("<p>whole</p>").substr(0, 3)}};
  const FixtureCase& c = GetParam();
  const auto response = serve_request(fixture.table(), c.url);
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.headers, expected_headers(c.content_type));
  EXPECT_EQ(response.body, c.body);
}

// The error text names the path after clean-up: the query and outer slashes are gone, an empty
// path reads "index.html", and escapes are decoded, with U+FFFD for bad UTF-8. "/broken" reaches
// "/broken.html", whose damaged stream counts as not found. Errors are labelled text/plain even
// when the path ends in ".html".
INSTANTIATE_TEST_SUITE_P(
    Urls, RequestWithoutLauncher,
    ::testing::Values(
        FixtureCase{"shell://localhost/style.css", 200, "text/css", "p{}"},
        FixtureCase{"shell://localhost", 500, "text/plain", "asset not found: index.html"},
        FixtureCase{"shell://localhost/", 500, "text/plain", "asset not found: index.html"},
        FixtureCase{"shell://localhost/settings?tab=1", 500, "text/plain",
                    "asset not found: settings"},
        FixtureCase{"shell://localhost/a/b/", 500, "text/plain", "asset not found: a/b"},
        FixtureCase{"shell://localhost/broken", 500, "text/plain", "asset not found: broken"},
        FixtureCase{"shell://localhost/truncated.html", 500, "text/plain",
                    "asset not found: truncated.html"},
        FixtureCase{"shell://localhost/100%", 500, "text/plain", "asset not found: 100%"},
        FixtureCase{"shell://localhost/%zz%4", 500, "text/plain", "asset not found: %zz%4"},
        FixtureCase{"shell://localhost/a%FFb", 500, "text/plain",
                    "asset not found: a\xEF\xBF\xBD" "b"},
        FixtureCase{"shell://localhost/%E2%82", 500, "text/plain",
                    "asset not found: \xEF\xBF\xBD"},
        FixtureCase{"shell://localhost/caf%C3%A9", 500, "text/plain",
                    "asset not found: caf\xC3\xA9"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ServeRequest, MovesPastADamagedStreamToTheNextCandidate) {
  // The exact key "/guide" exists but does not decompress, so the ".html" candidate has to answer.
  const FixtureTable fixture{{"/guide", "\xff\xff\xff"}, {"/guide.html", brotli("<h1>Guide</h1>")}};
  const auto response = serve_request(fixture.table(), "shell://localhost/guide");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "<h1>Guide</h1>");
}

// With both pages in the table, "/help/" must reach its own index page. Trying the launcher any
// earlier would hide folder pages.
TEST(ServeRequest, FindsAFolderPageBeforeTheLauncher) {
  const FixtureTable fixture{{"/index.html", brotli("launcher")},
                             {"/help/index.html", brotli("help")}};
  EXPECT_EQ(serve_request(fixture.table(), "shell://localhost/help/").body, "help");
}

TEST(ServeRequest, ReadsHtmlAsUtf8AndPassesOtherBytesUnchanged) {
  const std::string binary = "\x89PNG\r\n\x1a\n\xff\xfe";
  // A lone 0xFF is invalid in UTF-8. In the page it must turn into U+FFFD, while in the binary it
  // must survive, since replacing it would corrupt the image.
  const FixtureTable fixture{{"/index.html", brotli("<p>\xff</p>")}, {"/logo.bin", brotli(binary)}};
  EXPECT_EQ(serve_request(fixture.table(), "shell://localhost/").body, "<p>\xEF\xBF\xBD</p>");
  const auto image = serve_request(fixture.table(), "shell://localhost/logo.bin");
  EXPECT_EQ(image.body, binary);
  // The PNG signature decides the type here, ahead of the ".bin" extension.
  EXPECT_EQ(image.headers, expected_headers("image/png"));
}

TEST(ServeRequest, PutsExtraHeadersFirstAndThePolicyLast) {
  const std::string hash = "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='";
  // The hash belongs to the table, not to the request options, and serve_request joins it to the
  // policy: it must appear right after 'self' in script-src.
  const FixtureTable fixture({{"/index.html", brotli("<p>hi</p>")}, {"/app.js", brotli("1;")}},
                             {hash});
  const ServeOptions options{.content_security_policy = "default-src 'self'; script-src 'self'",
                             .extra_headers = {{"X-Frame-Options", "DENY"}}};

  const auto page = serve_request(fixture.table(), "shell://localhost/index.html", options);
  const Headers page_headers{{"X-Frame-Options", "DENY"},
                             {"Access-Control-Allow-Origin", "shell://localhost"},
                             {"Content-Type", "text/html"},
                             {"Content-Security-Policy",
                              "default-src 'self'; script-src 'self' " + hash}};
  EXPECT_EQ(page.headers, page_headers);
  EXPECT_EQ(page.body, "<p>hi</p>");

  // Only pages carry a policy.
  const auto script = serve_request(fixture.table(), "shell://localhost/app.js", options);
  const Headers script_headers{{"X-Frame-Options", "DENY"},
                               {"Access-Control-Allow-Origin", "shell://localhost"},
                               {"Content-Type", "text/javascript"}};
  EXPECT_EQ(script.headers, script_headers);
}

// Called without options, so no policy is set. The exact body also shows that the UTF-8 pass over
// pages leaves the launcher's text alone.
TEST(ServeRequest, PackagedLauncherCarriesNoPolicyAndArrivesUnchanged) {
  const auto response = serve_request(packaged_assets(), "shell://localhost/index.html");
  for (const auto& [name, value] : response.headers) EXPECT_NE(name, "Content-Security-Policy");
  EXPECT_EQ(response.body, configured_page("index.html"));
}

// The platform answers requests on worker threads, several at a time.
TEST(ServeRequest, AnswersConcurrentRequestsIndependently) {
  const std::array<std::string, 3> files{"index.html", "desktop.css", "desktop.js"};
  std::array<std::string, 3> expected;
  // Read before the threads start, so the workers only read the shared strings.
  for (std::size_t i = 0; i < files.size(); ++i) expected[i] = configured_page(files[i]);

  // One counter per worker, each written by its own thread alone, so no lock is needed.
  std::array<int, 4> mismatches{};
  std::vector<std::jthread> workers;
  for (std::size_t w = 0; w < mismatches.size(); ++w) {
    // `w` is captured by value because the loop variable changes while the thread runs; the arrays
    // are captured by reference and outlive the workers.
    workers.emplace_back([&, w] {
      for (std::size_t n = 0; n < 150; ++n) {
        // Offsetting by the worker's number makes the threads start on different files: worker 0
        // on index.html, worker 1 on desktop.css. Each worker then asks for every file 50 times.
        const std::size_t i = (n + w) % files.size();
        const auto response = serve_request(packaged_assets(), "shell://localhost/" + files[i]);
        if (response.status != 200 || response.body != expected[i]) ++mismatches[w];
      }
    });
  }
  // Destroying a jthread waits for it to finish, so this must come before the counters are read.
  workers.clear();  // joins
  EXPECT_EQ(mismatches, (std::array<int, 4>{}));
}

}  // namespace
}  // namespace tamblin::assets
