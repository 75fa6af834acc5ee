// What a start does before anything else: finish off installations that
// were interrupted (a kill, a power cut) beside the running app folder.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

// For every working folder beside `app_folder` that the running user's own
// installation left (a folder, not a link; owned by the running user, who is
// root for a root-owned app; mode 0700): if it holds the backup of an
// in-place replacement, and that backup carries the marker of `app_id`, the
// complete old app is put back first; then the working folder is deleted.
// Folders of other users, which anyone can plant beside an app in a shared
// folder, are never read. Skipped while another instance installs (it holds
// the lock). Fails with the first restore error; the working folder it came
// from is then kept for the next start.
std::expected<void, std::string> recover_interrupted_installs(const std::filesystem::path& app_folder,
                                                              std::string_view app_id);

// The same, for a caller that already holds the installation lock.
std::expected<void, std::string> recover_interrupted_installs_locked(const std::filesystem::path& app_folder,
                                                                     std::string_view app_id);

// At start: the same for the running program's app folder (one marked
// `app_id`), if it lies in one. Also takes the program's path now, before
// any update can swap it.
std::expected<void, std::string> recover_at_start(std::string_view app_id);

}  // namespace tamblin::updater
