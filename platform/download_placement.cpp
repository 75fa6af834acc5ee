/*
 * Moves a file into the Downloads folder under a free name, and manages the locked private
 * folders. move_into_folder() tries a plain rename first; when that would cross file systems,
 * copy_into() makes a hidden copy in the folder, which is then renamed. A PrivateFolder keeps an
 * flock on its directory, and remove_abandoned_private_folders() uses that lock to tell folders in
 * use from leftovers. System errors travel as errno values until they are put into a message.
 */
#include "platform/download_placement.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/atomic_file.hpp"
#include "platform/download_names.hpp"

namespace tamblin::platform {
namespace {

Message folder_unusable(const std::filesystem::path& folder, int error) {
  return {N_("The Downloads folder %s cannot be used: %s"), {folder.string(), std::strerror(error)}};
}

// Closes the descriptor at the end of the scope. Each descriptor needs a single owner, since a
// copy of this struct would close it a second time.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies `from` into a new hidden file in the folder; answers its name there.
std::expected<std::string, int> copy_into(const std::filesystem::path& from, const std::filesystem::path& folder) {
  // O_NOFOLLOW makes a symbolic link in the last path component fail to open, so its target is not
  // copied.
  Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (in.fd < 0) return std::unexpected(errno);
  struct stat status {};
  if (::fstat(in.fd, &status) != 0) return std::unexpected(errno);
  std::string pattern = (folder / ".download-XXXXXX").string();
  // mkostemp() writes the chosen name over the X's, so it needs a writable buffer with a
  // terminating null.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  // O_EXCL under the hood: a new file, never one planted at that name.
  Descriptor out{::mkostemp(path.data(), O_CLOEXEC)};
  if (out.fd < 0) return std::unexpected(errno);
  std::vector<char> buffer(256 * 1024);
  int error = 0;
  for (;;) {
    ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) { error = errno; break; }
    if (got == 0) break;
    // write() may take less than it was offered, so the loop goes on from `done` until the whole
    // chunk is out.
    for (ssize_t done = 0; done < got && error == 0;) {
      ssize_t put = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno; counting it as EIO keeps the loop from spinning.
      if (put <= 0) error = put < 0 ? errno : EIO;
      else done += put;
    }
    if (error) break;
  }
  // mkostemp() creates the file readable and writable by its owner alone. The copy gets the
  // source's permission bits, without set-user-ID, set-group-ID or sticky.
  if (!error && ::fchmod(out.fd, status.st_mode & 0777) != 0) error = errno;
  // Flushed before the caller renames the copy, so the final name does not appear ahead of data
  // that failed to reach the disk.
  if (!error && ::fsync(out.fd) != 0) error = errno;
  if (!error && ::close(out.fd) != 0) error = errno;
  out.fd = -1;
  if (error) {
    ::unlink(path.data());
    return std::unexpected(error);
  }
  return std::filesystem::path(path.data()).filename().string();
}

}  // namespace

std::expected<PrivateFolder, std::string> PrivateFolder::make(const std::filesystem::path& parent) {
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::unexpected(parent.string() + ": " + error.message());
  std::string pattern = (parent / "XXXXXX").string();
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (!::mkdtemp(path.data())) return std::unexpected(parent.string() + ": " + std::strerror(errno));
  // The lock belongs to this open descriptor, which the PrivateFolder keeps. The kernel drops it
  // when the process ends, even after a crash, and the folder then counts as abandoned.
  int fd = ::open(path.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close() and rmdir() may overwrite errno.
    int failure = errno;
    if (fd >= 0) ::close(fd);
    ::rmdir(path.data());
    return std::unexpected(parent.string() + ": " + std::strerror(failure));
  }
  return PrivateFolder(path.data(), fd);
}

PrivateFolder::~PrivateFolder() {
  if (fd_ < 0) return;
  std::error_code ignored;
  // Removed while the lock is still held, so a cleanup running elsewhere skips the folder until it
  // is gone.
  std::filesystem::remove_all(path_, ignored);
  ::close(fd_);
}

// Files and symbolic links in the parent fail to open with these flags and stay. A parent that
// cannot be opened gives an empty loop and no error.
void remove_abandoned_private_folders(const std::filesystem::path& parent) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    Descriptor folder{::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    // Held: a download of a running instance.
    if (folder.fd < 0 || ::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::expected<void, Message> check_downloads_folder(const std::filesystem::path& folder) {
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return std::unexpected(folder_unusable(folder, errno));
  // New entries in a directory need both write and search permission. AT_EACCESS tests with the
  // effective user and group, as later file operations do.
  if (::faccessat(dir.fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return std::unexpected(folder_unusable(folder, errno));
  return {};
}

std::expected<std::filesystem::path, Message> move_into_folder(const std::filesystem::path& file,
                                                                    const std::filesystem::path& folder,
                                                                    std::string_view name) {
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return std::unexpected(folder_unusable(folder, errno));
  auto from_file = [&](const std::string& candidate) {
    return rename_without_replacing(AT_FDCWD, file.c_str(), dir.fd, candidate.c_str());
  };
  // The rename itself tests each name, which leaves no gap between finding a name free and taking
  // it.
  auto taken = take_free_name(name, from_file);
  if (!taken && taken.error() == EXDEV) {
    // Another file system: a whole copy beside the final name first, so the
    // name still appears in one step with the whole file behind it.
    auto copy = copy_into(file, folder);
    if (!copy) return std::unexpected(folder_unusable(folder, copy.error()));
    // Numbering starts again at 0: EXDEV ended the first search before any name was taken.
    taken = take_free_name(name, [&](const std::string& candidate) {
      return rename_without_replacing(dir.fd, copy->c_str(), dir.fd, candidate.c_str());
    });
    // After success the source is still there and has to go. After failure the hidden copy goes
    // instead, and the source stays where it was.
    if (taken)
      ::unlink(file.c_str());
    else
      ::unlinkat(dir.fd, copy->c_str(), 0);
  }
  // EEXIST can only mean here that the attempts ran out, since take_free_name() moves on from it
  // until then.
  if (!taken && taken.error() == EEXIST)
    return std::unexpected(Message{N_("No free name for %s is left in %s"), {std::string(name), folder.string()}});
  if (!taken) return std::unexpected(folder_unusable(folder, taken.error()));
  return folder / *taken;
}

}  // namespace tamblin::platform
