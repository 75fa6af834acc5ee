// A fresh working folder of the installer: a fixed prefix and six random
// alphanumerics, mode 0700. Deleted with everything in it when the object
// goes, as a best effort, unless kept.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tamblin::updater {

class WorkingDirectory {
 public:
  // Inside `parent`; fails with the system's error (permission denied
  // included, which sends the installer to the administrator path).
  static std::expected<WorkingDirectory, std::error_code> create_in(const std::filesystem::path& parent,
                                                                    std::string_view prefix);

  WorkingDirectory(WorkingDirectory&& other) noexcept;
  WorkingDirectory& operator=(WorkingDirectory&&) = delete;
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory();

  // Canonical, so that no symbolic link lies on the way to it.
  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder on disk: it holds something that must not be lost.
  void keep() { keep_ = true; }

 private:
  explicit WorkingDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool keep_ = false;
};

// The name prefix of the working folders beside `app_folder`: hidden, and
// named after it (".Tamblin.update-"), so that a start finds the leftovers
// of an interrupted installation.
std::string working_folder_prefix(const std::filesystem::path& app_folder);

}  // namespace tamblin::updater
