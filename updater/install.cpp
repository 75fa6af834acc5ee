#include "updater/install.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "updater/administrator_install.hpp"
#include "updater/app_folder.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/fault_point.hpp"
#include "updater/install_lock.hpp"
#include "updater/recovery.hpp"
#include "updater/unpack.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

bool is_permission_denied(int error) { return error == EACCES || error == EPERM; }

std::expected<void, std::string> unpack_into(std::string_view archive, const fs::path& new_copy) {
  // Readable by all unless the archive's own top folder entry says otherwise;
  // the private working folder around it keeps it to ourselves meanwhile.
  if (::mkdir(new_copy.c_str(), 0755) != 0) return std::unexpected(std::generic_category().message(errno));
  if (auto unpacked = unpack_update_archive(archive, new_copy); !unpacked) return unpacked;
  if (const int injected = fault_at("unpacked"))
    return std::unexpected("stopped: " + std::generic_category().message(injected));
  return {};
}

std::expected<void, std::string> ask_administrator(const fs::path& new_copy, const fs::path& app_folder,
                                                   const AdministratorRunner& run_as_administrator) {
  if (!run_as_administrator(administrator_install_command(app_folder, new_copy)))
    return std::unexpected(std::string(kAdministratorMoveFailedMessage));
  return {};
}

// The user cannot even create a working folder beside the app: unpack in
// the temporary folder and let the administrator step copy it over.
std::expected<void, std::string> install_through_administrator(std::string_view archive, const fs::path& app_folder,
                                                               std::string_view app_id,
                                                               const AdministratorRunner& run_as_administrator) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  auto staging = WorkingDirectory::create_in(temporary, "tamblin-update-");
  if (!staging) return std::unexpected(staging.error().message());
  const fs::path new_copy = staging->path() / "new";
  if (auto unpacked = unpack_into(archive, new_copy); !unpacked) return unpacked;
  if (auto whole = check_app_copy(new_copy, app_id); !whole) return whole;
  return ask_administrator(new_copy, app_folder, run_as_administrator);
}

}  // namespace

std::expected<void, std::string> install_update_archive(std::string_view archive, const fs::path& app_folder,
                                                        std::string_view app_id,
                                                        const AdministratorRunner& run_as_administrator) {
  const auto lock = InstallLock::wait(app_folder);
  if (!lock) return std::unexpected(lock.error());
  (void)recover_interrupted_installs_locked(app_folder);

  auto work = WorkingDirectory::create_in(app_folder.parent_path(), working_folder_prefix(app_folder));
  if (!work) {
    if (is_permission_denied(work.error().value()))
      return install_through_administrator(archive, app_folder, app_id, run_as_administrator);
    return std::unexpected(work.error().message());
  }
  const fs::path new_copy = work->path() / "new";
  if (auto unpacked = unpack_into(archive, new_copy); !unpacked) return unpacked;
  auto installed = install_new_copy(new_copy, app_folder, *work, app_id);
  if (installed) return {};
  if (is_permission_denied(installed.error().error))
    return ask_administrator(new_copy, app_folder, run_as_administrator);
  return std::unexpected(installed.error().text);
}

}  // namespace tamblin::updater
