// Copying and mirroring app folders without ever following a symbolic link:
// the hard-linked backup of the old app, and the in-place replacement used
// where the file system cannot swap two folders in one step. Every level is
// opened relative to its parent's descriptor and never through a link, so
// swapping a folder on the way for a link, even mid-copy, cannot make the
// copy read or write anywhere outside the two trees; what is copied (kind,
// mode, size) is taken from the opened file itself.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tamblin::updater {

struct TreeCopy {
  // Hard links instead of copies where the file system allows (same file
  // system only; nothing is written into linked files afterwards).
  bool link_files = false;
  // Mode bits kept from the source (0755 drops group and other write,
  // set-id and sticky bits).
  unsigned mode_mask = 0777;
  // The most bytes copied (linked files do not count): an app folder is
  // never larger than an update may unpack to.
  std::uint64_t max_copied_bytes = std::uint64_t{512} << 20;
};

// Recreates `source` at `destination`, which must not exist: folders,
// regular files (every byte written and checked) and symbolic links, with
// their masked modes and modification times. Files are created by this
// process, so they belong to whoever runs it.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source,
                                           const std::filesystem::path& destination, TreeCopy how);

// Makes the existing folder `target` hold exactly what `source` holds,
// entry by entry: each file or link is put in place by one rename (hard
// linked from `source`, or copied), entries `source` lacks are removed, and
// folder modes and times follow. `target` itself never goes away, and
// `source` is left as it was, so a mirror that stops half way can be run
// again, or reversed from a backup.
std::expected<void, std::string> mirror_tree(const std::filesystem::path& source,
                                             const std::filesystem::path& target);

}  // namespace tamblin::updater
