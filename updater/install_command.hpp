// The work behind the page command "tamblin_install_update": true once a
// newer release was downloaded, verified and installed; false when there was
// nothing newer.
#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "updater/administrator_runner.hpp"
#include "updater/request_url.hpp"
#include "updater/settings.hpp"

namespace tamblin::updater {

// Checks afresh, downloads, verifies the signature before anything is
// written, then installs. Blocking; run off the main thread.
std::expected<bool, std::string> install_update_command(
    const UpdaterSettings& settings, const BuildIdentity& identity,
    const std::expected<std::filesystem::path, std::string>& executable,
    const AdministratorRunner& run_as_administrator);

// As the shell runs it: for the running executable, with the system's
// administrator prompt.
std::expected<bool, std::string> install_update_command(const UpdaterSettings& settings,
                                                        const BuildIdentity& identity);

}  // namespace tamblin::updater
