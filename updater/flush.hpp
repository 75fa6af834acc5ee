// Making what the installer wrote durable before it is put in place, so that
// a power cut after the swap cannot leave a new copy with empty files.
#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace tamblin::updater {

// Flushes one file or folder to disk.
std::expected<void, std::string> flush_path(const std::filesystem::path& path);

// Flushes every regular file under `root`, then every folder, deepest
// first, then `root` itself. Symbolic links live in their folder's entries.
std::expected<void, std::string> flush_tree(const std::filesystem::path& root);

}  // namespace tamblin::updater
