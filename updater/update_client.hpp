// The update client: everything one update command needs, built anew for
// every call from the updater settings and this build's identity.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/semver.hpp"
#include "updater/request_url.hpp"
#include "updater/settings.hpp"

namespace tamblin::updater {

struct UpdateClient {
  std::vector<std::string> endpoints;  // never empty
  BuildIdentity identity;
  std::vector<std::pair<std::string, std::string>> extra_headers;  // none in this build
  std::filesystem::path installed_bundle;
  UpdaterSettings settings;
};

inline constexpr std::string_view kNoEndpointsMessage = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoBundlePathMessage = "Failed to determine updater package extract path.";

// The macOS rule: the ".app" directory when the executable lies under
// "Contents/MacOS", its own directory otherwise.
std::expected<std::filesystem::path, std::string> macos_bundle_for(const std::filesystem::path& executable);

// The directory an update replaces on this system: the macOS rule there; on
// Linux the executable's folder only when it is a Tamblin app folder (see
// app_folder_for), so that a binary copied into a bin folder or installed by
// a system package never has its folder replaced. `app_id` marks the folder.
std::expected<std::filesystem::path, std::string> installed_bundle_for(const std::filesystem::path& executable,
                                                                       std::string_view app_id);

// `executable` is the running executable's checked path, or the error that
// refused it (see running_executable_path). On Linux an app folder in a
// folder others may change is refused (see check_private_parent).
std::expected<UpdateClient, std::string> build_update_client(
    const UpdaterSettings& settings, const BuildIdentity& identity,
    const std::expected<std::filesystem::path, std::string>& executable);

}  // namespace tamblin::updater
