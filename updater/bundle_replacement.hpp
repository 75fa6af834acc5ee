// Putting an unpacked bundle in the place of the installed one.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/administrator_runner.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

inline constexpr std::string_view kAdministratorMoveFailedMessage = "Failed to move the new app into place";

// Swaps `new_bundle` and `installed_bundle` in one step where the file system
// can; otherwise moves the installed bundle into `backup` as "current_app"
// and `new_bundle` to its path, putting the old one back if that fails. When
// the installed bundle may not be moved for lack of rights, the administrator
// command does the move instead. Renews the new bundle's modification time.
// Fails with the operating system's error text or
// kAdministratorMoveFailedMessage; the installed bundle is then the old one
// (or, if it could not be put back, kept in `backup`).
std::expected<void, std::string> replace_installed_bundle(const std::filesystem::path& new_bundle,
                                                          const std::filesystem::path& installed_bundle,
                                                          WorkingDirectory& backup,
                                                          const AdministratorRunner& run_as_administrator);

}  // namespace tamblin::updater
