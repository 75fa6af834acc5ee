/*
 * Walks a directory tree and keys what lies below the root by relative path, so two snapshots
 * compare equal whatever order the directories were read in. The root itself gets no entry, so a
 * change to its own mode or time goes unseen.
 */
#include "bundle_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "test_support.hpp"

namespace tamblin::updater::testing {

namespace fs = std::filesystem;

BundleSnapshot snapshot(const fs::path& root) {
  BundleSnapshot entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    struct stat info{};
    // lstat describes a link itself, and the iterator does not descend through links either.
    lstat(item.path().c_str(), &info);
    const char kind = S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : 'f';
    std::string data = kind == 'f' ? read_file(item.path()) : kind == 'l' ? fs::read_symlink(item.path()).string() : "";
    entries[item.path().lexically_relative(root).string()] = {kind, static_cast<unsigned>(info.st_mode & 0777),
                                                              static_cast<long long>(info.st_mtim.tv_sec),
                                                              std::move(data)};
  }
  return entries;
}

// GoogleTest finds this by name to print a mismatch; std::dec undoes the octal, which would
// otherwise stick to the stream.
void PrintTo(const EntryState& state, std::ostream* out) {
  *out << state.kind << " " << std::oct << state.mode << std::dec << " " << state.mtime << " \"" << state.data << "\"";
}

void set_mtime(const fs::path& path, long long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace tamblin::updater::testing
