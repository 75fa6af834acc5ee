#include "updater/tree_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "updater/fault_point.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

std::string failure(std::string_view what, const fs::path& path, int error) {
  return "cannot " + std::string(what) + " `" + path.string() + "`: " + std::generic_category().message(error);
}

std::expected<struct stat, std::string> lstat_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(failure("read", path, errno));
  return info;
}

void set_times(const fs::path& path, const struct stat& from) {
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Every byte written, or the write's error.
std::expected<void, std::string> copy_file(const fs::path& from, const fs::path& to, const struct stat& info,
                                           unsigned mode_mask) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return std::unexpected(failure("read", from, errno));
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return std::unexpected(failure("create", to, error));
  }
  int error = 0;
  off_t copied = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = fault_at("copy-read") ? -1 : ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno ? errno : EIO;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const int injected = fault_at("copy-write");
      const ssize_t put = injected ? (errno = injected, -1) : ::write(out, buffer.data() + done, got - done);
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
  if (!error && ::fchmod(out, info.st_mode & mode_mask) != 0) error = errno;
  ::close(in);
  if (::close(out) != 0 && !error) error = errno;
  if (error) return std::unexpected(failure("write", to, error));
  set_times(to, info);
  return {};
}

std::expected<void, std::string> copy_link(const fs::path& from, const fs::path& to, const struct stat& info) {
  std::error_code error;
  const fs::path target = fs::read_symlink(from, error);
  if (error) return std::unexpected(failure("read", from, error.value()));
  if (::symlink(target.c_str(), to.c_str()) != 0) return std::unexpected(failure("create", to, errno));
  set_times(to, info);
  return {};
}

// One file or link at `to`, which does not exist yet.
std::expected<void, std::string> copy_leaf(const fs::path& from, const fs::path& to, const struct stat& info,
                                           const TreeCopy& how) {
  if (S_ISLNK(info.st_mode)) return copy_link(from, to, info);
  if (!S_ISREG(info.st_mode)) return std::unexpected("`" + from.string() + "` is not a file, folder or link");
  if (how.link_files && (info.st_mode & ~how.mode_mask & 07777) == 0 && ::link(from.c_str(), to.c_str()) == 0)
    return {};
  return copy_file(from, to, info, how.mode_mask);
}

struct Folder {
  fs::path path;
  struct stat info;
};

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& destination, TreeCopy how) {
  auto top = lstat_of(source);
  if (!top) return std::unexpected(top.error());
  if (!S_ISDIR(top->st_mode)) return std::unexpected("`" + source.string() + "` is not a folder");
  if (::mkdir(destination.c_str(), 0700) != 0) return std::unexpected(failure("create", destination, errno));
  std::vector<Folder> folders{{destination, *top}};
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(source, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    auto info = lstat_of(it->path());
    if (!info) return std::unexpected(info.error());
    const fs::path to = destination / it->path().lexically_relative(source);
    if (S_ISDIR(info->st_mode)) {
      if (::mkdir(to.c_str(), 0700) != 0) return std::unexpected(failure("create", to, errno));
      folders.push_back({to, *info});
    } else if (auto copied = copy_leaf(it->path(), to, *info, how); !copied) {
      return copied;
    }
  }
  if (error) return std::unexpected(failure("read", source, error.value()));
  // Folder modes and times last, deepest first, once their contents exist.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (::chmod(it->path.c_str(), it->info.st_mode & how.mode_mask) != 0)
      return std::unexpected(failure("set the mode of", it->path, errno));
    set_times(it->path, it->info);
  }
  return {};
}

std::expected<void, std::string> mirror_tree(const fs::path& source, const fs::path& target) {
  std::vector<Folder> folders;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(source, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    auto info = lstat_of(it->path());
    if (!info) return std::unexpected(info.error());
    const fs::path to = target / it->path().lexically_relative(source);
    struct stat there {};
    const bool exists = ::lstat(to.c_str(), &there) == 0;
    if (const int injected = fault_at("mirror-entry"); injected)
      return std::unexpected(failure("replace", to, injected));
    if (S_ISDIR(info->st_mode)) {
      if (exists && !S_ISDIR(there.st_mode) && ::unlink(to.c_str()) != 0)
        return std::unexpected(failure("remove", to, errno));
      if ((!exists || !S_ISDIR(there.st_mode)) && ::mkdir(to.c_str(), 0700) != 0)
        return std::unexpected(failure("create", to, errno));
      folders.push_back({to, *info});
      continue;
    }
    // Built beside its place, then renamed over it in one step.
    const fs::path staged = to.parent_path() / ("." + to.filename().string() + ".tamblin-staged");
    fs::remove_all(staged, error);
    if (auto copied = copy_leaf(it->path(), staged, *info, {.link_files = true}); !copied) return copied;
    if (exists && S_ISDIR(there.st_mode)) fs::remove_all(to, error);
    if (::rename(staged.c_str(), to.c_str()) != 0) return std::unexpected(failure("replace", to, errno));
  }
  if (error) return std::unexpected(failure("read", source, error.value()));

  // What the source lacks goes, stray staged entries of an earlier run included.
  std::vector<fs::path> extra;
  for (auto it = fs::recursive_directory_iterator(target, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info {};
    if (::lstat((source / it->path().lexically_relative(target)).c_str(), &info) != 0) {
      extra.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  if (error) return std::unexpected(failure("read", target, error.value()));
  for (const auto& path : extra) {
    fs::remove_all(path, error);
    if (error) return std::unexpected(failure("remove", path, error.value()));
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (::chmod(it->path.c_str(), it->info.st_mode & 0777) != 0)
      return std::unexpected(failure("set the mode of", it->path, errno));
    set_times(it->path, it->info);
  }
  auto top = lstat_of(source);
  if (!top) return std::unexpected(top.error());
  ::chmod(target.c_str(), top->st_mode & 0777);
  return {};
}

}  // namespace tamblin::updater
