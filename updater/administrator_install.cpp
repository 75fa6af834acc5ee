#include "updater/administrator_install.hpp"

#include <cstdio>

#include "updater/app_folder.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/executable_path.hpp"
#include "updater/recovery.hpp"
#include "updater/tree_copy.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

std::vector<std::string> administrator_install_command(const fs::path& app_folder, const fs::path& unpacked) {
  return {(app_folder / kAppProgramName).string(), std::string(kAdministratorInstallArgument), unpacked.string()};
}

std::expected<void, std::string> install_as_administrator(const fs::path& unpacked, const fs::path& app_folder,
                                                          std::string_view app_id) {
  if (!carries_app_marker(app_folder, app_id)) return std::unexpected(std::string(kNotAnAppFolderMessage));
  // The user's installer holds the lock for this step.
  (void)recover_interrupted_installs_locked(app_folder);
  auto work = WorkingDirectory::create_in(app_folder.parent_path(), working_folder_prefix(app_folder));
  if (!work) return std::unexpected(work.error().message());
  const fs::path new_copy = work->path() / "new";
  // A copy of its own, so that nothing of the new app stays writable by the
  // user who unpacked it.
  if (auto copied = copy_tree(unpacked, new_copy, {.link_files = false, .mode_mask = 0755}); !copied) return copied;
  if (auto installed = install_new_copy(new_copy, app_folder, *work, app_id); !installed)
    return std::unexpected(installed.error().text);
  return {};
}

int administrator_install_main(const char* unpacked, std::string_view app_id) {
  const auto& executable = running_executable_path();
  if (!executable) {
    std::fprintf(stderr, "%s\n", executable.error().c_str());
    return 1;
  }
  const auto app_folder = app_folder_for(*executable, app_id);
  const auto installed = app_folder ? install_as_administrator(unpacked, *app_folder, app_id)
                                    : std::expected<void, std::string>(std::unexpected(app_folder.error()));
  if (installed) return 0;
  std::fprintf(stderr, "%s\n", installed.error().c_str());
  return 1;
}

}  // namespace tamblin::updater
