/*
 * Answers asset requests from an empty table: lookups find nothing, get_asset fails with the path
 * in its error, and serve_request returns one fixed page whatever the address.
 */
#include "config/assets.hpp"

namespace tamblin::config {

std::optional<std::string> AssetTable::lookup(std::string_view) const { return std::nullopt; }

const AssetTable& packaged_assets() {
  static const AssetTable table({}, {});
  return table;
}

std::expected<Asset, std::string> get_asset(const AssetTable&, std::string_view path) {
  return std::unexpected("asset not found: " + std::string(path));
}

platform::SchemeResponse serve_request(const AssetTable&, std::string_view) {
  return {200, {{"Content-Type", "text/html"}}, "<!doctype html><title>Tamblin</title>"};
}

}  // namespace tamblin::config
