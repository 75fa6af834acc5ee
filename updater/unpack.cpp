#include "updater/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "updater/entry_path.hpp"
#include "updater/fault_point.hpp"
#include "updater/link_target.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

// Times only (modes are masked per entry); the secure flags stop ".." and
// writing through links already on disk, the archive's own included.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                            ARCHIVE_EXTRACT_SECURE_SYMLINKS;

std::string error_text(archive* handle, std::string_view fallback) {
  const char* text = archive_error_string(handle);
  std::string message = text ? std::string(text) : std::string(fallback);
  // "Write failed" alone would not say that the disk is full.
  if (const int error = archive_errno(handle); error > 0) {
    const std::string reason = std::generic_category().message(error);
    if (message.find(reason) == std::string::npos) message += ": " + reason;
  }
  return message;
}

// A warning is a failure: on a failed write (disk full, quota, I/O error)
// the library answers ARCHIVE_WARN and pads the file with zeros.
bool failed(la_ssize_t status) { return status != ARCHIVE_OK; }

// What the entries made so far, relative to the destination: to enforce
// the caps, and to check and finish the tree once the archive is done. A
// later entry of the same path wins.
struct Written {
  std::map<fs::path, la_int64_t> files;  // regular files and their sizes
  std::map<fs::path, std::string> links;  // links and their entries' paths
  std::set<fs::path> folders;             // folders with an entry of their own
  std::set<fs::path> parents;             // every folder an entry lies in ("" the top one)
  std::uint64_t bytes = 0;
  std::size_t entries = 0;
};

std::string cap_refusal() {
  return "the update archive unpacks to more than " + std::to_string(kMaxUnpackedBytes >> 20) +
         " MiB, which is not allowed";
}

// Starts writing the file to disk now, while later entries unpack, so that
// the flush before the swap has little left to wait for. Only a hint.
void start_writeback(const fs::path& path) {
#ifdef __linux__
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
#else
  (void)path;
#endif
}

std::string entry_refusal(std::string_view path, std::string_view reason) {
  return "the update archive entry `" + std::string(path) + "` " + std::string(reason);
}

std::expected<void, std::string> check_kind(archive_entry* entry, std::string_view path, const fs::path& relative) {
  const auto refusal = [&](std::string_view reason) { return std::unexpected(entry_refusal(path, reason)); };
  if (top_folder_of(path) != kArchiveTopFolder)
    return refusal("does not lie in the folder `" + std::string(kArchiveTopFolder) + "`, which is not allowed");
  if (archive_entry_hardlink(entry)) return refusal("is a hard link, which is not allowed");
  const auto type = archive_entry_filetype(entry);
  if (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK)
    return refusal("is not a directory, a regular file or a symbolic link, which is not allowed");
  if (relative.empty() && type != AE_IFDIR) return refusal("stands for the bundle directory but is not a directory");
  // The reader keeps a sparse file's whole map in memory; a release has none.
  if (type == AE_IFREG && archive_entry_sparse_count(entry) > 0)
    return refusal("is a sparse file, which is not allowed");
  if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (!target || !*target) return refusal("is a link without a target, which is not allowed");
    if (target[0] == '/') return refusal("is a link to an absolute path, which is not allowed");
  }
  return {};
}

// What the entry made, replacing whatever an earlier entry made there.
void record(Written& written, const fs::path& relative, std::string_view path, mode_t type,
            la_int64_t size) {
  written.files.erase(relative);
  written.links.erase(relative);
  written.folders.erase(relative);
  if (type == AE_IFREG) written.files.emplace(relative, size);
  if (type == AE_IFLNK) written.links.emplace(relative, std::string(path));
  if (type == AE_IFDIR) written.folders.insert(relative);
  if (relative.empty()) return;
  for (fs::path parent = relative.parent_path();; parent = parent.parent_path()) {
    written.parents.insert(parent);
    if (parent.empty()) break;
  }
}

std::expected<void, std::string> copy_data(archive* reader, archive* writer, la_int64_t expected) {
  la_int64_t written = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int read = archive_read_data_block(reader, &block, &size, &offset);
    if (read == ARCHIVE_EOF) break;
    if (failed(read)) return std::unexpected(error_text(reader, "cannot read the update archive"));
    if (const int injected = fault_at("unpack-write"))
      return std::unexpected("cannot write an update archive entry: " + std::generic_category().message(injected));
    if (failed(archive_write_data_block(writer, block, size, offset)))
      return std::unexpected("cannot write an update archive entry: " +
                             error_text(writer, "the write failed"));
    written = std::max<la_int64_t>(written, offset + static_cast<la_int64_t>(size));
  }
  if (written > expected) return std::unexpected(std::string("an update archive entry holds more data than it declares"));
  return {};
}

std::expected<void, std::string> unpack_entry(archive* reader, archive* writer, archive_entry* entry,
                                              const fs::path& destination, unsigned mode_mask, Written& written) {
  if (++written.entries > kMaxArchiveEntries)
    return std::unexpected("the update archive holds more than " + std::to_string(kMaxArchiveEntries) +
                           " entries, which is not allowed");
  const char* read_path = archive_entry_pathname(entry);
  if (!read_path) return std::unexpected(std::string("an update archive entry has no readable path"));
  // A copy: the entry's own text goes when the entry is renamed below.
  const std::string raw_path(read_path);
  if (raw_path.size() > kMaxEntryPathBytes)
    return std::unexpected("an update archive entry has a path longer than " + std::to_string(kMaxEntryPathBytes) +
                           " bytes, which is not allowed");
  auto relative = bundle_relative_path(raw_path);
  if (!relative) return std::unexpected(relative.error());
  if (auto kind = check_kind(entry, raw_path, *relative); !kind) return kind;

  const fs::path target = relative->empty() ? destination : destination / *relative;
  const auto type = archive_entry_filetype(entry);
  const bool regular = type == AE_IFREG;
  const la_int64_t size = regular ? archive_entry_size(entry) : 0;
  if (size < 0) return std::unexpected("the update archive entry `" + std::string(raw_path) + "` has no size");
  written.bytes += static_cast<std::uint64_t>(size);
  if (written.bytes > kMaxUnpackedBytes) return std::unexpected(cap_refusal());
  archive_entry_set_pathname(entry, target.c_str());
  archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777 & mode_mask);
  archive_entry_unset_atime(entry);
  archive_entry_unset_ctime(entry);
  archive_entry_unset_birthtime(entry);

  if (failed(archive_write_header(writer, entry)))
    return std::unexpected(error_text(writer, "cannot unpack an update archive entry"));
  if (regular) {
    if (auto copied = copy_data(reader, writer, size); !copied) return copied;
  }
  if (failed(archive_write_finish_entry(writer)))
    return std::unexpected("cannot write an update archive entry: " +
                           error_text(writer, "cannot unpack an update archive entry"));
  record(written, *relative, raw_path, type, size);
  if (regular) start_writeback(target);
  return {};
}

// Every file on disk as long as its entry says, whatever the library did.
std::expected<void, std::string> check_written(const Written& written, const fs::path& destination) {
  for (const auto& [relative, size] : written.files) {
    const fs::path path = destination / relative;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size)
      return std::unexpected("the unpacked file `" + path.filename().string() + "` is incomplete");
  }
  return {};
}

// The target of `path` when it is a link; a target too long to read counts
// as absolute, so that it is refused.
std::optional<std::string> link_at(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::string("/");
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Judged on the finished tree: a later entry may have turned a folder an
// earlier link passes through into a link of its own.
std::expected<void, std::string> check_links(const Written& written, const fs::path& destination) {
  const LinkReader read_link = [&](const fs::path& relative) { return link_at(destination / relative); };
  for (const auto& [relative, path] : written.links) {
    const auto target = link_at(destination / relative);
    if (!target) continue;
    if (!link_stays_inside(relative, *target, read_link))
      return std::unexpected(entry_refusal(path, "is a link that leads outside the app folder, which is not allowed"));
  }
  return {};
}

// The library makes a folder that has no entry with the process's
// file-creation mask: 0700 under a strict mask, 0777 under none.
std::expected<void, std::string> set_implied_folder_modes(const Written& written, const fs::path& destination,
                                                          unsigned mode_mask) {
  for (const auto& relative : written.parents) {
    if (written.folders.contains(relative)) continue;
    const fs::path path = relative.empty() ? destination : destination / relative;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool set = fd >= 0 && ::fchmod(fd, kImpliedFolderMode & 0777 & mode_mask) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!set)
      return std::unexpected("cannot set the mode of an unpacked folder: " + std::generic_category().message(error));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_update_archive(std::string_view archive_bytes, const fs::path& destination,
                                                       unsigned mode_mask) {
  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected(std::string("cannot set up the update archive reader"));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), kWriteFlags);

  Written written;
  if (failed(archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size())))
    return std::unexpected(error_text(reader.get(), "cannot read the update archive"));
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (failed(next)) return std::unexpected(error_text(reader.get(), "cannot read the update archive"));
    if (auto unpacked = unpack_entry(reader.get(), writer.get(), entry, destination, mode_mask, written); !unpacked)
      return unpacked;
  }
  // Directory modes and times are applied here, once their contents exist.
  if (failed(archive_write_close(writer.get())))
    return std::unexpected(error_text(writer.get(), "cannot finish unpacking the update archive"));
  if (auto links = check_links(written, destination); !links) return links;
  if (auto modes = set_implied_folder_modes(written, destination, mode_mask); !modes) return modes;
  return check_written(written, destination);
}

}  // namespace tamblin::updater
