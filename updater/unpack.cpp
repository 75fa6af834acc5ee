#include "updater/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "updater/entry_path.hpp"
#include "updater/fault_point.hpp"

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

// Regular files written so far and their sizes, to enforce the cap and to
// check every file on disk once the archive is done.
struct Written {
  std::map<fs::path, la_int64_t> files;  // a later entry of the same path wins
  std::uint64_t bytes = 0;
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

std::expected<void, std::string> check_kind(archive_entry* entry, std::string_view path, const fs::path& relative) {
  const auto refusal = [&](std::string_view reason) {
    return std::unexpected("the update archive entry `" + std::string(path) + "` " + std::string(reason));
  };
  if (archive_entry_hardlink(entry)) return refusal("is a hard link, which is not allowed");
  const auto type = archive_entry_filetype(entry);
  if (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK)
    return refusal("is not a directory, a regular file or a symbolic link, which is not allowed");
  if (relative.empty() && type != AE_IFDIR) return refusal("stands for the bundle directory but is not a directory");
  return {};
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
  const char* raw_path = archive_entry_pathname(entry);
  if (!raw_path) return std::unexpected(std::string("an update archive entry has no readable path"));
  auto relative = bundle_relative_path(raw_path);
  if (!relative) return std::unexpected(relative.error());
  if (auto kind = check_kind(entry, raw_path, *relative); !kind) return kind;

  const fs::path target = relative->empty() ? destination : destination / *relative;
  const bool regular = archive_entry_filetype(entry) == AE_IFREG;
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
  if (regular) {
    written.files.insert_or_assign(target, size);
    start_writeback(target);
  }
  else
    written.files.erase(target);
  return {};
}

// Every file on disk as long as its entry says, whatever the library did.
std::expected<void, std::string> check_written(const Written& written) {
  for (const auto& [path, size] : written.files) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size)
      return std::unexpected("the unpacked file `" + path.filename().string() + "` is incomplete");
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
  return check_written(written);
}

}  // namespace tamblin::updater
