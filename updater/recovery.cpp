#include "updater/recovery.hpp"

#include <vector>

#include "updater/bundle_replacement.hpp"
#include "updater/executable_path.hpp"
#include "updater/install_lock.hpp"
#include "updater/update_client.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

std::expected<void, std::string> recover_interrupted_installs_locked(const fs::path& app_folder) {
  const std::string prefix = working_folder_prefix(app_folder);
  std::vector<fs::path> leftovers;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(app_folder.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(prefix) && entry.is_directory(error) && !entry.is_symlink(error))
      leftovers.push_back(entry.path());
  }
  std::expected<void, std::string> outcome;
  for (const auto& work : leftovers) {
    if (auto restored = restore_previous_copy(work, app_folder); !restored) {
      if (outcome) outcome = restored;
      continue;  // the backup stays for the next start
    }
    fs::remove_all(work, error);  // best effort: another user's leftovers may not be ours to delete
  }
  return outcome;
}

std::expected<void, std::string> recover_interrupted_installs(const fs::path& app_folder) {
  const auto lock = InstallLock::try_take(app_folder);
  if (!lock) return {};  // another instance is installing right now
  return recover_interrupted_installs_locked(app_folder);
}

std::expected<void, std::string> recover_at_start(std::string_view app_id) {
  const auto& executable = running_executable_path();
  if (!executable) return {};
  const auto app_folder = installed_bundle_for(*executable, app_id);
  if (!app_folder) return {};
  return recover_interrupted_installs(*app_folder);
}

}  // namespace tamblin::updater
