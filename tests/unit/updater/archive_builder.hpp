// Gzip-compressed tar archives made in memory, entry by entry, for the
// installer tests (hostile entries included).
#pragma once
#include <string>
#include <vector>

namespace tamblin::updater::testing {

struct ArchiveEntry {
  enum class Kind { directory, file, symlink, hardlink, fifo };
  std::string path;
  Kind kind = Kind::file;
  unsigned mode = 0644;
  long long mtime = 1'700'000'000;
  std::string data;  // contents of a file, target of a link
};

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

}  // namespace tamblin::updater::testing
