// A fresh directory of the installer's in the system temporary directory:
// a fixed prefix and six random alphanumerics, mode 0700. Deleted with
// everything in it when the object goes, as a best effort.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

class WorkingDirectory {
 public:
  static std::expected<WorkingDirectory, std::string> create(std::string_view prefix);

  WorkingDirectory(WorkingDirectory&& other) noexcept;
  WorkingDirectory& operator=(WorkingDirectory&&) = delete;
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory();

  // Canonical, so that no symbolic link lies on the way to it.
  const std::filesystem::path& path() const { return path_; }
  // Leaves the directory on disk: it holds something that must not be lost.
  void keep() { keep_ = true; }

 private:
  explicit WorkingDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace tamblin::updater
