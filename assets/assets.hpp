// Packaged assets: the page files, Brotli-compressed in the executable, and
// how requests on the asset scheme are answered from them.
#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamblin::assets {

class AssetTable {
 public:
  struct Entry {
    std::string_view key;     // "/index.html"
    std::string_view brotli;  // one complete Brotli stream
  };
  // Hash expressions for the inline scripts of one HTML asset.
  struct PageHashes {
    std::string_view key;
    std::span<const std::string_view> hashes;
  };

  constexpr AssetTable(std::span<const Entry> entries,
                       std::span<const std::string_view> script_hashes,
                       std::span<const PageHashes> page_hashes = {})
      : entries_(entries), script_hashes_(script_hashes), page_hashes_(page_hashes) {}

  // The decompressed bytes, or nothing for an unknown key or a broken stream.
  // Decompresses anew on every call; safe to call from any thread.
  std::optional<std::string> lookup(std::string_view key) const;

  // "'sha256-<Base64>'" for every packaged script file.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }
  // The inline-script hashes of one page; empty when it has none.
  std::span<const std::string_view> page_hashes(std::string_view key) const;

 private:
  std::span<const Entry> entries_;
  std::span<const std::string_view> script_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// The table compiled into this executable.
const AssetTable& packaged_assets();

// How responses are dressed. This build configures neither, so both stay
// empty; they exist so that a configured policy or header set has one place
// to enter.
struct ServeOptions {
  std::optional<std::string> content_security_policy;
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

struct Asset {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> csp;
};

// Maps a request path to an asset, falling back to the launcher page; the
// error is "asset not found: " + the normalised path.
std::expected<Asset, std::string> get_asset(const AssetTable& table, std::string_view path,
                                            const ServeOptions& options = {});

// One answer on the asset scheme.
struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;
};

// The whole answer to one request on the asset scheme, given its full
// address. Pure: called on worker threads.
Response serve_request(const AssetTable& table, std::string_view url, const ServeOptions& options = {});

}  // namespace tamblin::assets
