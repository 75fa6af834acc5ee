/*
 * Reads, replaces and renames small files through POSIX calls, turning failures into the path plus
 * the system's reason. A replacement goes through a temporary that is flushed before it takes the
 * real name, so a reader opening the file finds the old or the new content whole. Locking is
 * separate: the read and write functions take no lock, so a caller doing read-change-write must
 * hold a FileLock throughout.
 */
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tamblin {
namespace {

std::string reason(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

// Closes on scope exit unless released.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take fewer bytes than offered; the loop sends the rest.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The rename is only durable once the folder's own entry list is on disk.
void flush_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Not reported, because the rename has already happened by now.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<SmallFile, std::string> read_small_file(const std::filesystem::path& file, std::size_t cap) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the regular-file
  // test below then rejects it.
  Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (in.fd < 0) {
    if (errno == ENOENT) return SmallFile{};
    return std::unexpected(reason(file, errno));
  }
  struct stat status {};
  // Asks about the open descriptor, not the path, so size, owner and mode belong to the very file
  // being read.
  if (::fstat(in.fd, &status) != 0) return std::unexpected(reason(file, errno));
  if (!S_ISREG(status.st_mode)) return std::unexpected(reason(file, EINVAL));
  // A file of exactly `cap` bytes is still read.
  if (static_cast<std::size_t>(status.st_size) > cap)
    return SmallFile{SmallFile::State::too_large, {}, status.st_uid, status.st_mode};
  SmallFile result{SmallFile::State::read, {}, status.st_uid, status.st_mode};
  // Read to the end, not to the size seen: the file may grow meanwhile, and
  // the cap still holds.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(reason(file, errno));
    if (got == 0) break;
    result.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    if (result.bytes.size() > cap) return SmallFile{SmallFile::State::too_large, {}, status.st_uid, status.st_mode};
  }
  return result;
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::path folder = file.parent_path();
  // "settings.json" becomes ".settings.json.XXXXXX" in the same folder, because a rename cannot
  // cross file systems.
  std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  // mkostemp writes the chosen name over the X's, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates with O_EXCL and mode 0600: a unique name no other
  // writer shares, and never a link planted there.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(reason(file, errno));
  std::filesystem::path temporary(name.data());
  // Takes the error as a value, since unlink may change errno before the message is built.
  auto fail = [&](int error) -> std::expected<void, std::string> {
    ::unlink(temporary.c_str());
    return std::unexpected(reason(file, error));
  };
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return fail(error);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
  flush_folder(folder);
  return {};
}

std::expected<std::filesystem::path, std::string> move_aside_damaged(const std::filesystem::path& file,
                                                                      std::time_t now) {
  char stamp[32];
  struct tm utc {};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string base = file.string() + ".damaged-" + stamp;
  // Tries the plain stamped name, then "-1" to "-99". Only a taken name leads to another try.
  for (int number = 0; number < 100; ++number) {
    std::filesystem::path aside = number == 0 ? base : base + "-" + std::to_string(number);
    int error = rename_without_replacing(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str());
    if (error == 0) return aside;
    if (error != EEXIST) return std::unexpected(reason(file, error));
  }
  return std::unexpected(reason(file, EEXIST));
}

int rename_without_replacing(int from_folder, const char* from, int to_folder, const char* to) {
  if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS are the answers when the file system or kernel lacks RENAME_NOREPLACE; other
  // errors are final. During the fallback both names exist for a moment.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A hard link is never made over an existing name either; then the old name goes.
  if (::linkat(from_folder, from, to_folder, to, 0) != 0) return errno;
  ::unlinkat(from_folder, from, 0);
  return 0;
}

std::expected<FileLock, std::string> FileLock::acquire(const std::filesystem::path& file) {
  std::filesystem::path lock_file = file;
  // The lock needs its own file: a replacement gives the real name a new inode, and a lock on the
  // old one would not hold off writers opening the new one.
  lock_file += ".lock";
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(reason(lock_file, errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd);
    return std::unexpected(reason(lock_file, error));
  }
  // Moving the lock into the result leaves the temporary at -1, so its destructor does not release
  // it.
  return FileLock(fd);
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock; the lock file itself stays.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tamblin
