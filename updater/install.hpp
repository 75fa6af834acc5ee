// Installing a verified update archive in place of the installed app.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/administrator_runner.hpp"

namespace tamblin::updater {

// Blocking. Waits for any other installation beside the app folder (see
// InstallLock), finishes off interrupted ones, unpacks `archive` into a
// hidden working folder beside `installed_bundle` (same file system, so the
// swap never crosses devices), checks the new copy whole and puts it in
// place (see install_new_copy). Where the user may not write there, the
// archive is unpacked in the temporary folder and the administrator step
// (see administrator_install.hpp) does the rest. Working folders are gone
// afterwards, whatever the outcome; on failure the installed app is the old
// one. `app_id` is the marker a whole new copy carries.
std::expected<void, std::string> install_update_archive(std::string_view archive,
                                                        const std::filesystem::path& installed_bundle,
                                                        std::string_view app_id,
                                                        const AdministratorRunner& run_as_administrator);

}  // namespace tamblin::updater
