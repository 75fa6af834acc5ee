// The administrator step of an installation into a folder the user cannot
// write (for example /opt/Tamblin): the installed program itself, started
// through the system's administrator prompt with one argument, copies the
// user's unpacked new app beside its own app folder as root and puts it in
// place with the same guarantees as the user's own installation.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::updater {

// The program's first argument that selects this step; the second is the
// folder holding the unpacked new app.
inline constexpr std::string_view kAdministratorInstallArgument = "--install-update-as-administrator";

// What the user's installer asks the administrator prompt to run.
std::vector<std::string> administrator_install_command(const std::filesystem::path& app_folder,
                                                       const std::filesystem::path& unpacked);

// Copies `unpacked` into a fresh working folder beside `app_folder` (owned
// by whoever runs this, group and other write dropped), checks it whole,
// flushes it, puts it in place (exchange, or in place from a backup) and
// removes the old app only then. `app_folder` must carry the marker.
std::expected<void, std::string> install_as_administrator(const std::filesystem::path& unpacked,
                                                          const std::filesystem::path& app_folder,
                                                          std::string_view app_id);

// The program's entry for the step: installs into its own app folder only,
// so the prompt cannot be pointed at any other folder (one marked `app_id`).
// Answers the exit status; a failure's text goes to standard error.
int administrator_install_main(const char* unpacked, std::string_view app_id);

}  // namespace tamblin::updater
