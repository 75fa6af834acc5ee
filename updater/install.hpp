// Installing a verified update archive in place of the installed app.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/semver.hpp"
#include "updater/administrator_runner.hpp"

namespace tamblin::updater {

struct VerifiedUpdate {
  std::string_view archive;    // the bytes whose signature the caller verified
  std::string_view signature;  // that signature (Base64 of the .minisig file)
  std::string_view app_id;     // the marker a whole new copy carries
  SemVer installed_version;    // the new copy must be newer
};

// Blocking. Waits for any other installation beside the app folder (see
// InstallLock), finishes off interrupted ones, unpacks the archive into a
// hidden working folder beside `installed_bundle` (same file system, so the
// swap never crosses devices), checks the new copy whole and newer, and puts
// it in place (see install_new_copy). Where the user may not write there,
// the archive and its signature go to a private folder in the temporary
// folder and the administrator step (see administrator_install.hpp) checks
// and installs them on its own. Working folders are gone afterwards,
// whatever the outcome; on failure the installed app is the old one.
std::expected<void, std::string> install_update_archive(const VerifiedUpdate& update,
                                                        const std::filesystem::path& installed_bundle,
                                                        const AdministratorRunner& run_as_administrator);

}  // namespace tamblin::updater
