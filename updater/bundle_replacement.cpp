#include "updater/bundle_replacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "updater/administrator_command.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::generic_category().message(error); }

bool is_permission_denied(int error) { return error == EACCES || error == EPERM; }

// 0 or the errno value.
int exchange_paths(const fs::path& a, const fs::path& b) {
#if defined(__linux__)
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#elif defined(__APPLE__)
  return renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0 ? 0 : errno;
#else
  return ENOTSUP;
#endif
}

int move_path(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }

// Renews the modification time, so that the system sees the bundle as
// changed. The outcome does not matter.
void touch(const fs::path& path) { utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

std::expected<void, std::string> replace_as_administrator(const fs::path& new_bundle, const fs::path& installed_bundle,
                                                          const AdministratorRunner& run_as_administrator) {
  if (!run_as_administrator(administrator_move_command(installed_bundle, new_bundle)))
    return std::unexpected(std::string(kAdministratorMoveFailedMessage));
  touch(installed_bundle);
  return {};
}

}  // namespace

std::expected<void, std::string> replace_installed_bundle(const fs::path& new_bundle, const fs::path& installed_bundle,
                                                          WorkingDirectory& backup,
                                                          const AdministratorRunner& run_as_administrator) {
  // In one step the installed path never stands empty; the old bundle ends
  // up at the extraction directory's path and is deleted with it.
  const int swapped = exchange_paths(new_bundle, installed_bundle);
  if (swapped == 0) {
    touch(installed_bundle);
    return {};
  }
  if (is_permission_denied(swapped))
    return replace_as_administrator(new_bundle, installed_bundle, run_as_administrator);

  // The file system cannot swap (or the swap failed for a reason the moves
  // below will meet and report themselves).
  const fs::path aside = backup.path() / "current_app";
  if (const int moved_aside = move_path(installed_bundle, aside); moved_aside != 0) {
    if (is_permission_denied(moved_aside))
      return replace_as_administrator(new_bundle, installed_bundle, run_as_administrator);
    return std::unexpected(os_error_text(moved_aside));
  }

  std::error_code error;
  if (fs::exists(fs::symlink_status(installed_bundle, error))) {
    fs::remove_all(installed_bundle, error);
    if (error) {
      backup.keep();  // the path is taken: the old bundle cannot go back
      return std::unexpected(error.message());
    }
  }
  if (const int moved_in = move_path(new_bundle, installed_bundle); moved_in != 0) {
    if (move_path(aside, installed_bundle) != 0) backup.keep();
    return std::unexpected(os_error_text(moved_in));
  }
  touch(installed_bundle);
  return {};
}

}  // namespace tamblin::updater
