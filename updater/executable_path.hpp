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

// Taken once per process, as the operating system reports it, and checked
// with refuse_symbolic_links.
const std::expected<std::filesystem::path, std::string>& running_executable_path();

}  // namespace tamblin::updater
