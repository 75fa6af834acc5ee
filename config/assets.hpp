// Packaged assets: the page files, Brotli-compressed in the executable, and
// how requests on the asset scheme are answered from them.
#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/scheme.hpp"

namespace tamblin::config {

class AssetTable {
 public:
  struct Entry {
    std::string_view key;     // "/index.html"
    std::string_view brotli;  // one complete Brotli stream
  };
  AssetTable(std::span<const Entry> entries, std::span<const std::string_view> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // The decompressed bytes, or nothing for an unknown key or a broken stream.
  std::optional<std::string> lookup(std::string_view key) const;
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

 private:
  std::span<const Entry> entries_;
  std::span<const std::string_view> script_hashes_;
};

// The table compiled into this executable.
const AssetTable& packaged_assets();

struct Asset {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> csp;
};

std::expected<Asset, std::string> get_asset(const AssetTable& table, std::string_view path);
platform::SchemeResponse serve_request(const AssetTable& table, std::string_view url);

}  // namespace tamblin::config
