// One installation at a time beside an app folder, across every running
// instance: an advisory lock (flock) on the folder that holds the app folder.
// The parent stays put while the app folder itself is swapped, and it can be
// locked without write access (an administrator-owned /opt included). The
// lock goes with the process, so a killed installer never leaves it held.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tamblin::updater {

class InstallLock {
 public:
  // Waits until no other installation holds the lock. Where the file system
  // cannot lock at all, goes on without it.
  static std::expected<InstallLock, std::string> wait(const std::filesystem::path& app_folder);
  // Nothing when another installation holds it now.
  static std::optional<InstallLock> try_take(const std::filesystem::path& app_folder);

  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&&) = delete;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  ~InstallLock();

 private:
  explicit InstallLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tamblin::updater
