// Unpacking a gzip-compressed tar update archive from memory into the
// extraction directory, the archive's bundle directory name dropped.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

// The most an update archive may unpack to (the sum of its files' sizes). A
// release is a few tens of MiB; the cap only stops a small signed archive
// from filling the disk.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{512} << 20;

// `destination` is an existing directory reached through no symbolic link.
// Directories, regular files and symbolic links are recreated with their low
// nine mode bits (within `mode_mask`: 0755 drops group and other write) and
// modification time; owners, set-id and sticky bits,
// extended attributes and access lists are not applied. Anything that could
// write outside `destination` is refused: entries named by bundle_relative_path's
// rules, hard links, devices and FIFOs, and writing through a symbolic link.
// Every write is checked (a full disk or quota fails the unpacking, never a
// padded file), and so is every file's size on disk at the end. Fails with
// the archive reader's text or the refusal.
std::expected<void, std::string> unpack_update_archive(std::string_view archive,
                                                       const std::filesystem::path& destination,
                                                       unsigned mode_mask = 0777);

}  // namespace tamblin::updater
