// The work behind the page command "tamblin_check_update": the new
// version's text, or no value when there is nothing to install.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "updater/request_url.hpp"
#include "updater/settings.hpp"

namespace tamblin::updater {

std::expected<std::optional<std::string>, std::string> check_update_command(
    const UpdaterSettings& settings, const BuildIdentity& identity,
    const std::expected<std::filesystem::path, std::string>& executable);

// As the shell runs it: for the running executable.
std::expected<std::optional<std::string>, std::string> check_update_command(const UpdaterSettings& settings,
                                                                            const BuildIdentity& identity);

}  // namespace tamblin::updater
