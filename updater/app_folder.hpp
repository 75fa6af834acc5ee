// The Linux app folder: the one folder an update replaces. A folder is a
// Tamblin app folder only when it carries the marker file, whose first line
// is the application id and whose second line, in a release, is its
// version; the program lies beside the marker.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/semver.hpp"

namespace tamblin::updater {

inline constexpr std::string_view kAppMarkerName = ".tamblin-app";
inline constexpr std::string_view kAppProgramName = "tamblin";
inline constexpr std::string_view kNotAnAppFolderMessage =
    "This copy of Tamblin does not update itself: it does not lie in a Tamblin app folder. "
    "Updates for it come from wherever this copy was installed from.";
inline constexpr std::string_view kSharedFolderMessage =
    "This copy of Tamblin does not update itself: its folder lies in a folder that other users may change. "
    "Move the Tamblin folder into a folder of your own, such as ~/Applications, to get updates.";

// A copy installed by a system package lies beside this file (first line: the
// application id, as for the app marker); the package manager updates it.
inline constexpr std::string_view kPackageMarkerName = "installed-by-package";
inline constexpr std::string_view kPackagedCopyMessage =
    "This copy of Tamblin was installed by your system's package manager and does not update itself. "
    "Updates for it come with your other software updates, from the package manager "
    "(for example Software, or \"sudo apt update && sudo apt upgrade\" in a terminal).";

// The marker is a regular file (not a link) whose first line is `app_id`.
bool carries_app_marker(const std::filesystem::path& folder, std::string_view app_id);

// The executable's own folder when it carries the marker; otherwise
// kPackagedCopyMessage when a package installed it there, else
// kNotAnAppFolderMessage (or kNoBundlePathMessage when there is no folder).
std::expected<std::filesystem::path, std::string> app_folder_for(const std::filesystem::path& executable,
                                                                 std::string_view app_id);

// The version on the marker's second line.
std::expected<SemVer, std::string> marked_version(const std::filesystem::path& folder);

// A copy about to be put in place must be whole: the program is a regular,
// executable file at its path, the marker names `app_id` and a version
// newer than `installed_version`, so that an older release, however well
// signed, never replaces a newer one.
std::expected<void, std::string> check_app_copy(const std::filesystem::path& folder, std::string_view app_id,
                                                const SemVer& installed_version);

// Updates stay out of a folder that others may change: the folder that holds
// `app_folder` must belong to the running user, or to root and be writable
// by root alone (as /opt is). Otherwise kSharedFolderMessage: in a shared
// folder like /tmp, or in another user's, someone else could plant or swap
// what the installer works with.
std::expected<void, std::string> check_private_parent(const std::filesystem::path& app_folder);

}  // namespace tamblin::updater
