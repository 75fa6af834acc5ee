// Which program a restart starts.
#pragma once
#include <filesystem>
#include <string_view>

namespace tamblin::updater {

// In a Tamblin app folder, the program at the installed path (app folder +
// "tamblin"): after an update that is the new program, even though the
// running one's file was swapped away. Anywhere else, the running program's
// path as it was at start. Empty when that path could not be read (a
// restart then starts nothing). `app_id` marks an app folder.
std::filesystem::path program_to_restart(std::string_view app_id);

}  // namespace tamblin::updater
