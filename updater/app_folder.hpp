// The Linux app folder: the one folder an update replaces. A folder is a
// Tamblin app folder only when it carries the marker file, whose first line
// is the application id; the program lies beside the marker.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

inline constexpr std::string_view kAppMarkerName = ".tamblin-app";
inline constexpr std::string_view kAppProgramName = "tamblin";
inline constexpr std::string_view kNotAnAppFolderMessage =
    "This copy of Tamblin does not update itself: it does not lie in a Tamblin app folder. "
    "Updates for it come from wherever this copy was installed from.";

// The marker is a regular file (not a link) whose first line is `app_id`.
bool carries_app_marker(const std::filesystem::path& folder, std::string_view app_id);

// The executable's own folder when it carries the marker; otherwise
// kNotAnAppFolderMessage (or kNoBundlePathMessage when there is no folder).
std::expected<std::filesystem::path, std::string> app_folder_for(const std::filesystem::path& executable,
                                                                 std::string_view app_id);

// A copy about to be put in place must be whole: the program is a regular,
// executable file at its path and the marker names `app_id`.
std::expected<void, std::string> check_app_copy(const std::filesystem::path& folder, std::string_view app_id);

}  // namespace tamblin::updater
