// Gzip-compressed tar archives made in memory, entry by entry, for the
// installer tests (hostile entries included).
#pragma once
#include <cstddef>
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

// One tar header (no data follows) declaring an entry of `type` (a file
// unless told) of `size` bytes.
std::string tar_header(const std::string& name, unsigned long long size, char type = '0');

// A tar archive (not compressed) holding one sparse file of one byte at
// `name` whose map lists `blocks` empty blocks: the reader keeps the whole
// map in memory before the entry is seen.
std::string sparse_file_tar(const std::string& name, std::size_t blocks);

}  // namespace tamblin::updater::testing
