#include "updater/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "updater/entry_path.hpp"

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
  return text ? std::string(text) : std::string(fallback);
}

bool failed(int status) { return status < ARCHIVE_WARN; }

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

std::expected<void, std::string> copy_data(archive* reader, archive* writer) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int read = archive_read_data_block(reader, &block, &size, &offset);
    if (read == ARCHIVE_EOF) return {};
    if (failed(read)) return std::unexpected(error_text(reader, "cannot read the update archive"));
    if (failed(static_cast<int>(archive_write_data_block(writer, block, size, offset))))
      return std::unexpected(error_text(writer, "cannot write an update archive entry"));
  }
}

std::expected<void, std::string> unpack_entry(archive* reader, archive* writer, archive_entry* entry,
                                              const fs::path& destination) {
  const char* raw_path = archive_entry_pathname(entry);
  if (!raw_path) return std::unexpected(std::string("an update archive entry has no readable path"));
  auto relative = bundle_relative_path(raw_path);
  if (!relative) return std::unexpected(relative.error());
  if (auto kind = check_kind(entry, raw_path, *relative); !kind) return kind;

  const fs::path target = relative->empty() ? destination : destination / *relative;
  archive_entry_set_pathname(entry, target.c_str());
  archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
  archive_entry_unset_atime(entry);
  archive_entry_unset_ctime(entry);
  archive_entry_unset_birthtime(entry);

  if (failed(archive_write_header(writer, entry)))
    return std::unexpected(error_text(writer, "cannot unpack an update archive entry"));
  if (archive_entry_filetype(entry) == AE_IFREG) {
    if (auto copied = copy_data(reader, writer); !copied) return copied;
  }
  if (failed(archive_write_finish_entry(writer)))
    return std::unexpected(error_text(writer, "cannot unpack an update archive entry"));
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_update_archive(std::string_view archive_bytes, const fs::path& destination) {
  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected(std::string("cannot set up the update archive reader"));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), kWriteFlags);

  if (failed(archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size())))
    return std::unexpected(error_text(reader.get(), "cannot read the update archive"));
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (failed(next)) return std::unexpected(error_text(reader.get(), "cannot read the update archive"));
    if (auto unpacked = unpack_entry(reader.get(), writer.get(), entry, destination); !unpacked) return unpacked;
  }
  // Directory modes and times are applied here, once their contents exist.
  if (failed(archive_write_close(writer.get())))
    return std::unexpected(error_text(writer.get(), "cannot finish unpacking the update archive"));
  return {};
}

}  // namespace tamblin::updater
