// Putting a complete, flushed new app folder in the place of the installed
// one, so that at every instant the installed path holds an app.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/semver.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

inline constexpr std::string_view kAdministratorMoveFailedMessage = "Failed to move the new app into place";

// Inside a working folder: the hard-linked backup of the installed app while
// the in-place replacement runs. Its presence tells the next start to put
// the old app back.
inline constexpr std::string_view kPreviousCopyName = "previous";

struct ReplaceFailure {
  int error;  // errno value; EACCES or EPERM ask for administrator rights
  std::string text;
};

// `new_copy` lies in `work`, on the installed app's file system. Where the
// file system can, the two folders are exchanged in one step (the old app
// then sits at `new_copy` and goes with `work`). Elsewhere the installed
// folder is replaced in place from the new copy, with a complete hard-linked
// backup of the old app kept in `work` until it is done: the installed path
// is never empty, and a failure, or the next start after a kill, puts the
// old app back from the backup. When even that fails, `work` is kept.
std::expected<void, ReplaceFailure> replace_app_folder(const std::filesystem::path& new_copy,
                                                       const std::filesystem::path& app_folder,
                                                       WorkingDirectory& work);

// The last steps of every installation, the administrator's included:
// checks `new_copy` whole and newer than `installed_version`
// (check_app_copy), flushes it (files, then
// folders), puts it in place with replace_app_folder, renews the app
// folder's time and flushes the folder that holds it.
std::expected<void, ReplaceFailure> install_new_copy(const std::filesystem::path& new_copy,
                                                     const std::filesystem::path& app_folder, WorkingDirectory& work,
                                                     std::string_view app_id, const SemVer& installed_version);

// Puts the old app back from the backup in `work_folder`, if there is one
// (see replace_app_folder). Used on failure and at the next start.
std::expected<void, std::string> restore_previous_copy(const std::filesystem::path& work_folder,
                                                       const std::filesystem::path& app_folder);

}  // namespace tamblin::updater
