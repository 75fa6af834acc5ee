/*
 * Makes tar data in memory by two routes. Ordinary archives go through libarchive, whose output
 * callback appends each compressed piece to a string. The sparse archive is put together by hand
 * from 512-byte headers and padded data, which gives full control over the sizes and maps it
 * declares. Everything is returned as a string and nothing touches the disk.
 */
#include "archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <stdexcept>

namespace tamblin::updater::testing {

namespace {

// Returning the full size tells libarchive that the whole piece was taken; a smaller number would
// count as a partial write.
la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// Warnings pass, since libarchive's failure codes are lower than ARCHIVE_WARN.
void check(int status, archive* writer) {
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

}  // namespace

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  check(archive_write_set_format_pax_restricted(writer), writer);
  check(archive_write_add_filter_gzip(writer), writer);
  // The writer keeps the address of `out`, so the string has to stay in place until the writer is
  // closed.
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
        // A hard link is a regular entry that names its target and carries no data, so no size is
        // set.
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
  // Closing writes the end of the tar and of the gzip stream; before this `out` is not a complete
  // archive.
  check(archive_write_close(writer), writer);
  archive_write_free(writer);
  return out;
}

std::string tar_header(const std::string& name, unsigned long long size, char type) {
  std::string header(512, '\0');
  // Overwrites as many bytes as `text` has, so the header stays 512 bytes long and the text has to
  // fit its field.
  const auto field = [&](std::size_t offset, std::size_t width, const std::string& text) {
    header.replace(offset, text.size(), text);
    (void)width;
  };
  // Zero-padded octal: 0644 with 7 digits gives "0000644", and the eighth byte of the field stays
  // NUL as its end.
  const auto octal = [](unsigned long long value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", digits, value);
    return std::string(text);
  };
  field(0, 100, name);
  field(100, 8, octal(0644, 7));
  field(108, 8, octal(0, 7));
  field(116, 8, octal(0, 7));
  field(124, 12, octal(size, 11));
  field(136, 12, octal(1'600'000'000, 11));
  // The checksum is defined over a header whose own checksum field holds eight spaces, so they
  // must be in place before the sum.
  field(148, 8, "        ");
  field(156, 1, std::string(1, type));
  // The explicit length keeps the NUL, at which a plain literal would end.
  field(257, 6, std::string("ustar\0", 6));
  field(263, 2, "00");
  unsigned sum = 0;
  for (const unsigned char c : header) sum += c;
  field(148, 8, octal(sum, 6) + std::string("\0 ", 2));
  return header;
}

namespace {

// 513 bytes get 511 zeros; the outer remainder keeps a length that is already a multiple of 512
// from getting a whole extra block.
std::string padded(std::string data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

// One record of an extended header: its length counts itself.
std::string pax_record(const std::string& key, const std::string& value) {
  const std::string body = " " + key + "=" + value + "\n";
  // For "GNU.sparse.major" and "1" the body has 20 bytes. The search starts at 20 and stops at 22,
  // where two digits plus 20 bytes give 22.
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

}  // namespace

std::string sparse_file_tar(const std::string& name, std::size_t blocks) {
  const std::string header = pax_record("GNU.sparse.major", "1") + pax_record("GNU.sparse.minor", "0") +
                             pax_record("GNU.sparse.name", name) + pax_record("GNU.sparse.realsize", "1");
  // The map is the entry count, then an offset and a length per entry: 3 blocks give "3\n" and
  // three times "0\n0\n", 14 bytes padded to 512.
  std::string map = std::to_string(blocks) + "\n";
  map.reserve(map.size() + blocks * 4);
  for (std::size_t block = 0; block < blocks; ++block) map += "0\n0\n";
  map = padded(map);
  // The extended header applies to the entry right after it, so it has to stand directly before
  // the sparse file; the 1024 zeros are the two empty blocks that end a tar.
  return tar_header("Tamblin/", 0, '5') + tar_header("PaxHeaders/sparse", header.size(), 'x') + padded(header) +
         tar_header("Tamblin/GNUSparseFile.0/sparse", map.size()) + map + std::string(1024, '\0');
}

}  // namespace tamblin::updater::testing
