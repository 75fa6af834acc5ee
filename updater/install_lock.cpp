/*
 * Takes and releases the lock that lets one installer at a time work beside an app folder. Both
 * ways in open the parent folder and lock that descriptor; wait blocks and reports failure as
 * text, while try_take does not wait and reports failure as nothing. The InstallLock owns the
 * descriptor, and closing it drops the lock.
 */
#include "updater/install_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tamblin::updater {

namespace {

int open_parent(const std::filesystem::path& app_folder) {
  return ::open(app_folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Lock errors that mean "this file system does not lock", not "busy".
bool cannot_lock_here(int error) { return error == ENOLCK || error == EBADF || error == EOPNOTSUPP; }

}  // namespace

std::expected<InstallLock, std::string> InstallLock::wait(const std::filesystem::path& app_folder) {
  const int fd = open_parent(app_folder);
  if (fd < 0) return std::unexpected(std::generic_category().message(errno));
  int locked;
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0 && !cannot_lock_here(errno)) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(std::generic_category().message(error));
  }
  return InstallLock(fd);
}

std::optional<InstallLock> InstallLock::try_take(const std::filesystem::path& app_folder) {
  const int fd = open_parent(app_folder);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && !cannot_lock_here(errno)) {
    ::close(fd);
    return std::nullopt;
  }
  return InstallLock(fd);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once and the
// lock is not dropped early.
InstallLock::InstallLock(InstallLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstallLock::~InstallLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tamblin::updater
