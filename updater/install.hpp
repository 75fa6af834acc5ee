// Installing a verified update archive in place of the installed bundle.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/administrator_runner.hpp"

namespace tamblin::updater {

// Unpacks `archive` into a fresh extraction directory and puts it in the
// place of `installed_bundle` (see replace_installed_bundle). Blocking. Both
// working directories are gone afterwards, whatever the outcome; on failure
// the installed bundle is untouched.
std::expected<void, std::string> install_update_archive(std::string_view archive,
                                                        const std::filesystem::path& installed_bundle,
                                                        const AdministratorRunner& run_as_administrator);

}  // namespace tamblin::updater
