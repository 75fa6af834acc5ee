/*
 * Forces files and folders to disk with fsync, stopping at the first failure and returning its
 * text. flush_tree flushes files while it walks and only collects the folders, whose turn comes
 * after the walk.
 */
#include "updater/flush.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace tamblin::updater {

namespace fs = std::filesystem;

std::expected<void, std::string> flush_path(const fs::path& path) {
  // fsync works on a read-only descriptor, and a folder cannot be opened for writing; O_NOFOLLOW
  // makes a link in the last place an error.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::fsync(fd) != 0) error = errno;
    ::close(fd);
  }
  if (error != 0) return std::unexpected("cannot write `" + path.string() + "` to disk: " +
                                         std::generic_category().message(error));
  return {};
}

std::expected<void, std::string> flush_tree(const fs::path& root) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) {
      folders.push_back(it->path());
    } else if (fs::is_regular_file(status)) {
      if (auto flushed = flush_path(it->path()); !flushed) return flushed;
    }
  }
  // A failed step ends the loop just as reaching the end does, so the two are told apart here.
  if (error) return std::unexpected("cannot read `" + root.string() + "`: " + error.message());
  // Deepest first, so that a folder is flushed after what it holds.
  std::ranges::stable_sort(folders, std::greater{}, [](const fs::path& p) { return std::distance(p.begin(), p.end()); });
  for (const auto& folder : folders)
    if (auto flushed = flush_path(folder); !flushed) return flushed;
  return flush_path(root);
}

}  // namespace tamblin::updater
