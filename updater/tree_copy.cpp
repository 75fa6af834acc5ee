#include "updater/tree_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "updater/fault_point.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

using Outcome = std::expected<void, std::string>;

std::string failure(std::string_view what, const fs::path& path, int error) {
  return "cannot " + std::string(what) + " `" + path.string() + "`: " + std::generic_category().message(error);
}

// One open descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A folder entry opened as a folder, never through a link.
Fd open_folder_at(int parent, const char* name) {
  return Fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in an open folder, "." and ".." left out.
std::expected<std::vector<std::string>, int> names_in(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::unexpected(errno);
  DIR* stream = ::fdopendir(listing);
  if (!stream) {
    const int error = errno;
    ::close(listing);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(stream);
  if (error) return std::unexpected(error);
  std::ranges::sort(names);
  return names;
}

void set_times(int fd, const struct stat& from) {
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  ::futimens(fd, times);
}

void set_link_times(int folder, const char* name, const struct stat& from) {
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
}

// Where a copy is going: the two folders and their names, for messages.
struct Place {
  int folder;
  const fs::path& path;
};

struct Budget {
  std::uint64_t left;
};

// Every byte of the opened file `in`, as long as fstat said, written to a
// new file; never more than the budget.
Outcome copy_file(int in, const struct stat& info, const fs::path& from, Place to, const std::string& name,
                  unsigned mode_mask, Budget& budget) {
  const fs::path to_path = to.path / name;
  if (static_cast<std::uint64_t>(info.st_size) > budget.left)
    return std::unexpected("cannot copy `" + from.string() + "`: the app folder is larger than allowed");
  budget.left -= static_cast<std::uint64_t>(info.st_size);
  const Fd out(::openat(to.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return std::unexpected(failure("create", to_path, errno));
  int error = 0;
  off_t copied = 0;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    // One byte more than the file should hold tells a file that grew.
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(buffer.size()), info.st_size - copied + 1));
    const ssize_t got = fault_at("copy-read") ? -1 : ::read(in, buffer.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno ? errno : EIO;
      break;
    }
    if (got == 0) break;
    if (copied + got > info.st_size) {
      error = EIO;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const int injected = fault_at("copy-write");
      const ssize_t put = injected ? (errno = injected, -1) : ::write(out.get(), buffer.data() + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = put < 0 ? errno : EIO;
        break;
      }
      done += put;
    }
    if (error) break;
    copied += got;
  }
  if (!error && copied != info.st_size) error = EIO;
  if (!error && ::fchmod(out.get(), info.st_mode & mode_mask) != 0) error = errno;
  if (!error) set_times(out.get(), info);
  if (error) return std::unexpected(failure("write", to_path, error));
  return {};
}

Outcome copy_link(int from_folder, const std::string& from_name, const fs::path& from, Place to,
                  const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(from_folder, from_name.c_str(), target.data(), target.size());
  if (length < 0) return std::unexpected(failure("read", from, errno));
  if (static_cast<std::size_t>(length) >= target.size()) return std::unexpected(failure("read", from, ENAMETOOLONG));
  target.resize(static_cast<std::size_t>(length));
  if (::symlinkat(target.c_str(), to.folder, name.c_str()) != 0)
    return std::unexpected(failure("create", to.path / name, errno));
  struct stat info {};
  if (::fstatat(from_folder, from_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    set_link_times(to.folder, name.c_str(), info);
  return {};
}

// One file or link `from_name` of `from_folder`, recreated as `name` in
// `to` (which does not hold it yet).
Outcome copy_leaf(int from_folder, const std::string& from_name, const fs::path& from_path, Place to,
                  const std::string& name, const TreeCopy& how, Budget& budget) {
  const fs::path from = from_path / from_name;
  struct stat seen {};
  if (::fstatat(from_folder, from_name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(failure("read", from, errno));
  if (S_ISLNK(seen.st_mode)) return copy_link(from_folder, from_name, from, to, name);
  if (!S_ISREG(seen.st_mode)) return std::unexpected("`" + from.string() + "` is not a file, folder or link");
  // Opened without following a link and without waiting on a FIFO put here
  // meanwhile; only what fstat says of the opened file counts.
  const Fd in(::openat(from_folder, from_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) return std::unexpected(failure("read", from, errno));
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return std::unexpected(failure("read", from, errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("`" + from.string() + "` is not a file, folder or link");
  if (how.link_files && (info.st_mode & ~how.mode_mask & 07777) == 0 && info.st_dev == seen.st_dev &&
      info.st_ino == seen.st_ino &&
      ::linkat(from_folder, from_name.c_str(), to.folder, name.c_str(), 0) == 0) {
    struct stat linked {};
    // Linked the very file checked, or undone and copied instead.
    if (::fstatat(to.folder, name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 && linked.st_ino == info.st_ino &&
        linked.st_dev == info.st_dev)
      return {};
    ::unlinkat(to.folder, name.c_str(), 0);
  }
  return copy_file(in.get(), info, from, to, name, how.mode_mask, budget);
}

// A folder's mode and times, applied once everything in it exists.
Outcome finish_folder(int fd, const struct stat& info, unsigned mode_mask, const fs::path& path) {
  if (::fchmod(fd, info.st_mode & mode_mask) != 0) return std::unexpected(failure("set the mode of", path, errno));
  set_times(fd, info);
  return {};
}

Outcome copy_folder(int from, const fs::path& from_path, int to, const fs::path& to_path, const TreeCopy& how,
                    Budget& budget) {
  auto names = names_in(from);
  if (!names) return std::unexpected(failure("read", from_path, names.error()));
  for (const auto& name : *names) {
    struct stat seen {};
    if (::fstatat(from, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(failure("read", from_path / name, errno));
    if (!S_ISDIR(seen.st_mode)) {
      if (auto copied = copy_leaf(from, name, from_path, {to, to_path}, name, how, budget); !copied) return copied;
      continue;
    }
    Fd sub_from = open_folder_at(from, name.c_str());
    if (!sub_from) return std::unexpected(failure("read", from_path / name, errno));
    struct stat info {};
    if (::fstat(sub_from.get(), &info) != 0) return std::unexpected(failure("read", from_path / name, errno));
    if (::mkdirat(to, name.c_str(), 0700) != 0) return std::unexpected(failure("create", to_path / name, errno));
    Fd sub_to = open_folder_at(to, name.c_str());
    if (!sub_to) return std::unexpected(failure("create", to_path / name, errno));
    if (auto copied = copy_folder(sub_from.get(), from_path / name, sub_to.get(), to_path / name, how, budget);
        !copied)
      return copied;
    if (auto finished = finish_folder(sub_to.get(), info, how.mode_mask, to_path / name); !finished) return finished;
  }
  return {};
}

// Removes `name` from `folder`, a folder with everything in it; links are
// removed, never followed.
int remove_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
  {
    const Fd sub = open_folder_at(folder, name.c_str());
    if (!sub) return errno;
    auto names = names_in(sub.get());
    if (!names) return names.error();
    for (const auto& inner : *names)
      if (const int error = remove_at(sub.get(), inner)) return error;
  }
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

Outcome mirror_folder(int from, const fs::path& from_path, int to, const fs::path& to_path, Budget& budget) {
  auto names = names_in(from);
  if (!names) return std::unexpected(failure("read", from_path, names.error()));
  for (const auto& name : *names) {
    const fs::path target = to_path / name;
    struct stat seen {}, there {};
    if (::fstatat(from, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(failure("read", from_path / name, errno));
    const bool exists = ::fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (const int injected = fault_at("mirror-entry"); injected)
      return std::unexpected(failure("replace", target, injected));
    if (S_ISDIR(seen.st_mode)) {
      if (exists && !S_ISDIR(there.st_mode) && ::unlinkat(to, name.c_str(), 0) != 0)
        return std::unexpected(failure("remove", target, errno));
      if ((!exists || !S_ISDIR(there.st_mode)) && ::mkdirat(to, name.c_str(), 0700) != 0)
        return std::unexpected(failure("create", target, errno));
      Fd sub_from = open_folder_at(from, name.c_str());
      Fd sub_to = open_folder_at(to, name.c_str());
      if (!sub_from) return std::unexpected(failure("read", from_path / name, errno));
      if (!sub_to) return std::unexpected(failure("create", target, errno));
      struct stat info {};
      if (::fstat(sub_from.get(), &info) != 0) return std::unexpected(failure("read", from_path / name, errno));
      if (auto mirrored = mirror_folder(sub_from.get(), from_path / name, sub_to.get(), target, budget); !mirrored)
        return mirrored;
      if (auto finished = finish_folder(sub_to.get(), info, 0777, target); !finished) return finished;
      continue;
    }
    // Built beside its place, then renamed over it in one step.
    const std::string staged = "." + name + ".tamblin-staged";
    if (const int error = remove_at(to, staged)) return std::unexpected(failure("remove", to_path / staged, error));
    if (auto copied = copy_leaf(from, name, from_path, {to, to_path}, staged, {.link_files = true}, budget); !copied)
      return copied;
    if (exists && S_ISDIR(there.st_mode)) {
      if (const int error = remove_at(to, name)) return std::unexpected(failure("remove", target, error));
    }
    if (::renameat(to, staged.c_str(), to, name.c_str()) != 0) return std::unexpected(failure("replace", target, errno));
  }

  // What the source lacks goes, stray staged entries of an earlier run included.
  auto present = names_in(to);
  if (!present) return std::unexpected(failure("read", to_path, present.error()));
  for (const auto& name : *present) {
    if (std::ranges::binary_search(*names, name)) continue;
    if (const int error = remove_at(to, name)) return std::unexpected(failure("remove", to_path / name, error));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& destination, TreeCopy how) {
  Fd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from) {
    if (errno == ENOTDIR || errno == ELOOP) return std::unexpected("`" + source.string() + "` is not a folder");
    return std::unexpected(failure("read", source, errno));
  }
  struct stat top {};
  if (::fstat(from.get(), &top) != 0) return std::unexpected(failure("read", source, errno));
  if (::mkdir(destination.c_str(), 0700) != 0) return std::unexpected(failure("create", destination, errno));
  Fd to(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to) return std::unexpected(failure("create", destination, errno));
  Budget budget{how.max_copied_bytes};
  if (auto copied = copy_folder(from.get(), source, to.get(), destination, how, budget); !copied) return copied;
  return finish_folder(to.get(), top, how.mode_mask, destination);
}

std::expected<void, std::string> mirror_tree(const fs::path& source, const fs::path& target) {
  Fd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from) return std::unexpected(failure("read", source, errno));
  Fd to(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to) return std::unexpected(failure("read", target, errno));
  struct stat top {};
  if (::fstat(from.get(), &top) != 0) return std::unexpected(failure("read", source, errno));
  Budget budget{TreeCopy{}.max_copied_bytes};
  if (auto mirrored = mirror_folder(from.get(), source, to.get(), target, budget); !mirrored) return mirrored;
  ::fchmod(to.get(), top.st_mode & 0777);
  return {};
}

}  // namespace tamblin::updater
