// What a directory tree holds, for comparing an installed bundle before and
// after: every entry's kind, low mode bits, modification time and contents
// (or link target).
#pragma once
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace tamblin::updater::testing {

struct EntryState {
  char kind;  // 'd', 'f' or 'l'
  unsigned mode;
  long long mtime;
  std::string data;
  bool operator==(const EntryState&) const = default;
};

void PrintTo(const EntryState& state, std::ostream* out);

using BundleSnapshot = std::map<std::string, EntryState>;  // relative path -> state

BundleSnapshot snapshot(const std::filesystem::path& root);

void set_mtime(const std::filesystem::path& path, long long seconds);  // without following links

}  // namespace tamblin::updater::testing
