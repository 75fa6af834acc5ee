// The running executable's path, as the installed-bundle rule needs it.
#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace tamblin::updater {

// Refuses a path whose file or any directory above it is a symbolic link
// (a link could point the installer at somebody else's files); answers the
// canonical path otherwise.
std::expected<std::filesystem::path, std::string> refuse_symbolic_links(const std::filesystem::path& reported);

// The path as the operating system reported it, taken once per process.
// Taken early at start: after an update has swapped the app folder, the
// system reports the old program's path, which no longer exists.
const std::expected<std::filesystem::path, std::string>& reported_executable_path_at_start();

// The same path checked with refuse_symbolic_links, once per process.
const std::expected<std::filesystem::path, std::string>& running_executable_path();

}  // namespace tamblin::updater
