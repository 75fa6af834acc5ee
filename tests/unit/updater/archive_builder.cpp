#include "archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace tamblin::updater::testing {

namespace {

la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

void check(int status, archive* writer) {
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

}  // namespace

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  check(archive_write_set_format_pax_restricted(writer), writer);
  check(archive_write_add_filter_gzip(writer), writer);
  check(archive_write_open(writer, &out, nullptr, append, nullptr), writer);
  for (const auto& spec : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, spec.path.c_str());
    archive_entry_set_perm(entry, spec.mode);
    archive_entry_set_mtime(entry, spec.mtime, 0);
    using Kind = ArchiveEntry::Kind;
    switch (spec.kind) {
      case Kind::directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(spec.data.size()));
        break;
      case Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, spec.data.c_str());
        break;
      case Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, spec.data.c_str());
        break;
      case Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
    }
    check(archive_write_header(writer, entry), writer);
    if (spec.kind == Kind::file && !spec.data.empty())
      archive_write_data(writer, spec.data.data(), spec.data.size());
    archive_entry_free(entry);
  }
  check(archive_write_close(writer), writer);
  archive_write_free(writer);
  return out;
}

}  // namespace tamblin::updater::testing
