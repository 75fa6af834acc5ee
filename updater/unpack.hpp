// Unpacking a gzip-compressed tar update archive from memory into the
// extraction directory, the archive's bundle directory name dropped.
#pragma once
#include <cstddef>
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

// A release holds a few dozen entries with short paths; these caps bound
// what is kept per entry while unpacking (and the files made on disk).
inline constexpr std::size_t kMaxArchiveEntries = 10000;
inline constexpr std::size_t kMaxEntryPathBytes = 1024;

// Every entry of a release archive lies in this one folder.
inline constexpr std::string_view kArchiveTopFolder = "Tamblin";

// The mode of a folder that has no entry of its own (the top folder
// included), whatever the process's file-creation mask.
inline constexpr unsigned kImpliedFolderMode = 0755;

// `destination` is an existing directory reached through no symbolic link.
// Directories, regular files and symbolic links are recreated with their low
// nine mode bits (within `mode_mask`: 0755 drops group and other write) and
// modification time; folders without an entry get kImpliedFolderMode (within
// `mode_mask`). Owners, set-id and sticky bits, extended attributes and
// access lists are not applied. Anything that could write or point outside
// `destination` is refused: entries named by bundle_relative_path's rules or
// outside kArchiveTopFolder, hard links, devices and FIFOs, sparse files,
// writing through a symbolic link, and a link whose target is absolute or
// resolves outside `destination` (through the archive's other links too).
// Every write is checked (a full disk or quota fails the unpacking, never a
// padded file), and so is every file's size on disk at the end. Fails with
// the archive reader's text or the refusal.
std::expected<void, std::string> unpack_update_archive(std::string_view archive,
                                                       const std::filesystem::path& destination,
                                                       unsigned mode_mask = 0777);

}  // namespace tamblin::updater
