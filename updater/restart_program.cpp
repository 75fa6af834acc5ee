/*
 * Looks for an app folder around the running executable and otherwise falls back to the path
 * reported at start. On Apple systems the lookup is compiled out, which leaves `app_id` unused.
 */
#include "updater/restart_program.hpp"

#include "updater/app_folder.hpp"
#include "updater/executable_path.hpp"
#include "updater/update_client.hpp"

namespace tamblin::updater {

std::filesystem::path program_to_restart([[maybe_unused]] std::string_view app_id) {
#ifndef __APPLE__
  if (const auto& executable = running_executable_path(); executable) {
    if (auto folder = installed_bundle_for(*executable, app_id); folder) return *folder / kAppProgramName;
  }
#endif
  const auto& reported = reported_executable_path_at_start();
  return reported ? *reported : std::filesystem::path();
}

}  // namespace tamblin::updater
