/*
 * Creates a uniquely named folder and ties its life to a WorkingDirectory object. create_in makes
 * the folder and resolves its path; the destructor removes it unless keep was called or the path
 * was moved away.
 */
#include "updater/working_directory.hpp"

#include <stdlib.h>

#include <cerrno>
#include <utility>

namespace tamblin::updater {

namespace fs = std::filesystem;

std::expected<WorkingDirectory, std::error_code> WorkingDirectory::create_in(const fs::path& parent,
                                                                             std::string_view prefix) {
  // mkdtemp fills in six random alphanumerics and creates the folder 0700.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp overwrites the X characters in place, so the pattern must be a writable string.
  if (!mkdtemp(pattern.data())) return std::unexpected(std::error_code(errno, std::generic_category()));
  const fs::path created(pattern);
  std::error_code error;
  fs::path canonical = fs::canonical(created, error);
  if (error) {
    // A separate code keeps the cleanup from overwriting the error to be returned.
    std::error_code ignored;
    fs::remove(created, ignored);
    return std::unexpected(error);
  }
  return WorkingDirectory(std::move(canonical));
}

// Emptying the source's path stops its destructor from deleting the folder the new object now
// owns.
WorkingDirectory::WorkingDirectory(WorkingDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})), keep_(other.keep_) {}

WorkingDirectory::~WorkingDirectory() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string working_folder_prefix(const fs::path& app_folder) {
  return "." + app_folder.filename().string() + ".update-";
}

}  // namespace tamblin::updater
