#include <algorithm>

#include "assets/assets.hpp"
#include "assets/brotli_decode.hpp"

namespace tamblin::assets {

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  const auto hit = std::ranges::find(entries_, key, &Entry::key);
  if (hit == entries_.end()) return std::nullopt;
  // Nothing is cached: each request pays for its own copy and drops it.
  return brotli_decode(hit->brotli);
}

std::span<const std::string_view> AssetTable::page_hashes(std::string_view key) const {
  const auto hit = std::ranges::find(page_hashes_, key, &PageHashes::key);
  if (hit == page_hashes_.end()) return {};
  return hit->hashes;
}

}  // namespace tamblin::assets
