// A small Tamblin app folder, on disk and as an update archive, told apart
// by its version text; what the installer tests install and compare.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive_builder.hpp"
#include "updater/install.hpp"

namespace tamblin::updater::testing {

// The id the test app folders are marked with.
inline constexpr std::string_view kAppId = "app.tamblin.desktop";

// The entries of an app folder named "Tamblin" at `version`: the program,
// the marker (naming the version on its second line), a notes file in a
// sub-folder and a link.
std::vector<ArchiveEntry> app_entries(const std::string& version);

// The same, packed as a release archive (single top folder "Tamblin/").
std::string app_archive(const std::string& version);

// What an installation of one of these archives is told: this app's marker
// and an installed version older than any the tests publish.
VerifiedUpdate verified_update(std::string_view archive, std::string_view signature = {},
                               std::string_view installed_version = "1.1.1");

// The same, unpacked at `folder`.
void make_app_folder(const std::filesystem::path& folder, const std::string& version);

// The version whose app `folder` holds in full (program, marker, notes and
// link all of that version, nothing else), or "" when it is not one whole app.
std::string whole_app_version(const std::filesystem::path& folder);

// Names in `folder` (files and folders, hidden ones included).
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace tamblin::updater::testing
