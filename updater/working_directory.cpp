#include "updater/working_directory.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tamblin::updater {

namespace fs = std::filesystem;

std::expected<WorkingDirectory, std::string> WorkingDirectory::create(std::string_view prefix) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  // mkdtemp fills in six random alphanumerics and creates the directory 0700.
  std::string pattern = (temporary / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::unexpected(std::generic_category().message(errno));
  const fs::path created(pattern);
  fs::path canonical = fs::canonical(created, error);
  if (error) {
    std::error_code ignored;
    fs::remove(created, ignored);
    return std::unexpected(error.message());
  }
  return WorkingDirectory(std::move(canonical));
}

WorkingDirectory::WorkingDirectory(WorkingDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})), keep_(other.keep_) {}

WorkingDirectory::~WorkingDirectory() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace tamblin::updater
