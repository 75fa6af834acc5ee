/*
 * Compares the assets built into the program with the configured page files on disk, covering
 * their bytes, their keys, the filled-in templates and the bridge script's hash. The hash is
 * recomputed by an outside tool, so an error in the build's own digest cannot hide.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "asset_fixture.hpp"
#include "assets/assets.hpp"
#include "page/texts.hpp"

namespace tamblin::assets {
namespace {

using testing::configured_page;

constexpr std::array kPageFiles{"index.html", "desktop.css", "desktop.js"};

TEST(PackagedAssets, EachDecompressesToTheConfiguredFile) {
  for (const std::string name : kPageFiles) {
    // Keys start with a slash, while the file names here do not.
    const auto bytes = packaged_assets().lookup("/" + name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(*bytes, configured_page(name)) << name;
  }
}

TEST(PackagedAssets, HoldsOnlyThePageFiles) {
  // Lookup is by exact key: it neither tries ".html" nor adds the slash.
  EXPECT_EQ(packaged_assets().lookup("/index"), std::nullopt);
  EXPECT_EQ(packaged_assets().lookup("index.html"), std::nullopt);
  EXPECT_TRUE(packaged_assets().page_hashes("/index.html").empty());
}

TEST(PackagedAssets, TemplatesAreFilledIn) {
  for (const std::string name : kPageFiles) {
    EXPECT_EQ(configured_page(name).find("@TAMBLIN_"), std::string::npos) << name;
  }
}

// An independent digest: the openssl command line, run now.
std::string openssl_sha256_base64(const std::string& path) {
  const std::string command =
      "openssl dgst -sha256 -binary '" + path + "' | openssl base64 -A 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  std::array<char, 256> buffer{};
  // A read of zero bytes, at the end of the output or on an error, ends the loop.
  while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    out.append(buffer.data(), n);
  }
  return out;
}

TEST(PackagedAssets, CarriesTheBridgeScriptHash) {
  const std::string digest = openssl_sha256_base64(std::string(TAMBLIN_PAGE_DIR) + "/desktop.js");
  // A 32-byte SHA-256 digest is 44 characters in Base64. Any other length means the command
  // failed.
  if (digest.size() != 44) GTEST_SKIP() << "openssl is not available";
  const auto hashes = packaged_assets().script_hashes();
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], "'sha256-" + digest + "'");
  // 8 characters of opening quote and prefix, 44 of digest and 1 closing quote make 53.
  EXPECT_EQ(hashes[0].size(), 53u);
}

TEST(PageTexts, AreTheConfiguredFiles) {
  EXPECT_EQ(page::desktop_css, configured_page("desktop.css"));
  EXPECT_EQ(page::desktop_js, configured_page("desktop.js"));
}

}  // namespace
}  // namespace tamblin::assets
