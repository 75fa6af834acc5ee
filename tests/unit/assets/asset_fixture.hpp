// Small asset tables built inside a test, so that a case can show a fault
// (a broken stream, a missing launcher page) the packaged table never has.
#pragma once
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.hpp"

namespace tamblin::assets::testing {

// One complete Brotli stream of `plain`.
std::string brotli(std::string_view plain);

// The bytes of a file from disk; fails the test when it cannot be read.
std::string read_file(const std::string& path);

// The configured copy of a page file ("index.html", ...).
std::string configured_page(std::string_view name);

class FixtureTable {
 public:
  // key -> stored stream, taken as is (use brotli() for a valid one).
  FixtureTable(std::initializer_list<std::pair<std::string, std::string>> stored,
               std::vector<std::string> script_hashes = {});
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;

  const AssetTable& table() const { return table_; }

 private:
  std::deque<std::string> storage_;  // stable addresses for the views
  std::vector<AssetTable::Entry> entries_;
  std::vector<std::string_view> hashes_;
  AssetTable table_;
};

}  // namespace tamblin::assets::testing
