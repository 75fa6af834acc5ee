// Mapping requests on the asset scheme to packaged assets.
#include <array>
#include <vector>

#include "assets/assets.hpp"
#include "base/packaged_origin.hpp"
#include "assets/content_type.hpp"
#include "assets/csp_rewrite.hpp"
#include "assets/percent_decode.hpp"
#include "base/utf8.hpp"

namespace tamblin::assets {
namespace {

constexpr std::string_view kLauncherKey = "/index.html";

struct Hit {
  std::string key;
  std::string bytes;
};

// The candidates in order: the path as a key, then as a page, then as a
// folder holding a page, and finally the launcher page, which turns every
// unknown route into the launcher.
std::optional<Hit> find_asset(const AssetTable& table, std::string_view path) {
  // Table keys begin with "/", but normalise_path has removed one leading slash, so it is put back
  // here: "index.html" becomes "/index.html".
  std::string key;
  if (!path.starts_with('/')) key.push_back('/');
  key.append(path);
  const std::array candidates{key, key + ".html", key + "/index.html", std::string(kLauncherKey)};
  // "about" tries "/about", "/about.html", "/about/index.html" and then "/index.html". A candidate
  // whose stream fails to decode counts as a miss, so the search moves on.
  for (const std::string& candidate : candidates) {
    if (auto bytes = table.lookup(candidate)) return Hit{candidate, std::move(*bytes)};
  }
  return std::nullopt;
}

std::string normalise_path(std::string_view raw) {
  // One trailing slash goes before decoding, so a final "%2F" survives as a slash. A lone "/"
  // becomes empty and ends up as "index.html".
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = percent_decode_utf8(raw);
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::string_view request_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  // The address must be longer than the origin. The bare origin, or an address that does not start
  // with it, yields an empty path, which normalise_path turns into "index.html".
  if (url.size() > kPackagedOrigin.size() && url.starts_with(kPackagedOrigin)) {
    return url.substr(kPackagedOrigin.size());
  }
  return {};
}

}  // namespace

std::expected<Asset, std::string> get_asset(const AssetTable& table, std::string_view raw_path,
                                            const ServeOptions& options) {
  const std::string path = normalise_path(raw_path);
  auto hit = find_asset(table, path);
  // Reached only when the launcher page is missing or undecodable too, since it is the last
  // candidate.
  if (!hit) return std::unexpected("asset not found: " + path);

  Asset asset;
  // The matched key decides, not the requested path: "about" may have been answered by
  // "/about.html", which is still a page.
  if (hit->key.ends_with(".html")) {
    asset.bytes = utf8_lossy(hit->bytes);
    if (options.content_security_policy) {
      // Only views are gathered; the text stays in the table. A hash found in both lists is
      // appended once by add_script_hashes.
      std::vector<std::string_view> hashes(table.script_hashes().begin(),
                                           table.script_hashes().end());
      const auto page = table.page_hashes(hit->key);
      hashes.insert(hashes.end(), page.begin(), page.end());
      asset.csp = add_script_hashes(*options.content_security_policy, hashes);
    }
  } else {
    asset.bytes = std::move(hit->bytes);
  }
  asset.content_type = std::string(content_type(path, asset.bytes));
  return asset;
}

Response serve_request(const AssetTable& table, std::string_view url, const ServeOptions& options) {
  const std::pair<std::string, std::string> allow_origin{"Access-Control-Allow-Origin",
                                                         std::string(kPackagedOrigin)};
  auto asset = get_asset(table, request_path(url), options);
  if (!asset) {
    return {500, {allow_origin, {"Content-Type", "text/plain"}}, std::move(asset.error())};
  }
  Response response{200, options.extra_headers, std::move(asset->bytes)};
  response.headers.push_back(allow_origin);
  response.headers.emplace_back("Content-Type", std::move(asset->content_type));
  if (asset->csp) response.headers.emplace_back("Content-Security-Policy", std::move(*asset->csp));
  return response;
}

}  // namespace tamblin::assets
