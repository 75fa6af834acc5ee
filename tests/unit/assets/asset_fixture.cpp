/*
 * Builds what the asset tests run on: Brotli streams, page files read from disk, and small asset
 * tables held in memory. A FixtureTable copies its keys, streams and script hashes into one deque,
 * then makes views of those copies and hands the views to its AssetTable. The table is therefore
 * usable only while its fixture lives.
 */
#include "asset_fixture.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace tamblin::assets::testing {

std::string brotli(std::string_view plain) {
  // Allocates the worst-case size up front, because the encoder cannot grow the buffer. `size`
  // goes in as the capacity and comes back as the bytes written, to which the string is then cut.
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
      reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
      reinterpret_cast<std::uint8_t*>(out.data()));
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string configured_page(std::string_view name) {
  return read_file(std::string(TAMBLIN_PAGE_DIR) + "/" + std::string(name));
}

namespace {

std::vector<AssetTable::Entry> make_entries(
    std::deque<std::string>& storage,
    std::initializer_list<std::pair<std::string, std::string>> stored) {
  std::vector<AssetTable::Entry> entries;
  for (const auto& [key, stream] : stored) {
    // A deque's emplace_back leaves earlier elements where they are, so views already taken stay
    // valid.
    const std::string& k = storage.emplace_back(key);
    const std::string& s = storage.emplace_back(stream);
    entries.push_back({k, s});
  }
  return entries;
}

std::vector<std::string_view> make_hashes(std::deque<std::string>& storage,
                                          std::vector<std::string> hashes) {
  std::vector<std::string_view> views;
  for (auto& hash : hashes) views.push_back(storage.emplace_back(std::move(hash)));
  return views;
}

}  // namespace

// Members initialise in declaration order, so `storage_` must stay declared before the views, and
// `table_` last.
FixtureTable::FixtureTable(std::initializer_list<std::pair<std::string, std::string>> stored,
                           std::vector<std::string> script_hashes)
    : entries_(make_entries(storage_, stored)),
      hashes_(make_hashes(storage_, std::move(script_hashes))),
      table_(entries_, hashes_) {}

}  // namespace tamblin::assets::testing
