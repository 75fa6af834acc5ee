/*
 * Puts an already verified update in place of the installed app, first as the current user and,
 * where that is denied, through the administrator step. install_update_archive checks the parent
 * folder, takes the install lock, finishes interrupted installs and then tries install_beside,
 * which unpacks into a working folder and hands the result to install_new_copy. An EACCES or EPERM
 * from that attempt leads to ask_administrator; other failures go back as text. The lock is held
 * until the function returns, so both routes run under it.
 */
#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Decides whether to go on to the administrator step. The 0 that install_beside reports for a
// failed unpack matches neither value, so a bad archive ends in its own error text.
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

std::expected<void, std::string> write_private_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::generic_category().message(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take less than it was offered: of 10 bytes, a first call that takes 4 leaves
    // done at 4, and the next offers the remaining 6.
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  // The write error is kept before close can overwrite errno. A short file without an errno counts
  // as EIO, so it is not taken for a complete one.
  const int error = done == bytes.size() ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && error == 0) return std::unexpected(std::generic_category().message(errno));
  if (error) return std::unexpected(std::generic_category().message(error));
  return {};
}

// The administrator step gets the archive and its signature, never a tree:
// it verifies and unpacks them itself, so nothing the user's processes do to
// these files meanwhile can change what it installs.
std::expected<void, std::string> ask_administrator(const VerifiedUpdate& update, const fs::path& app_folder,
                                                   const AdministratorRunner& run_as_administrator) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  // The staging folder goes away when this function returns, so run_as_administrator has to be
  // finished with both files by the time it answers.
  auto staging = WorkingDirectory::create_in(temporary, "tamblin-update-");
  if (!staging) return std::unexpected(staging.error().message());
  const fs::path archive = staging->path() / "update.tar.gz", signature = staging->path() / "update.tar.gz.sig";
  if (auto written = write_private_file(archive, update.archive); !written) return written;
  if (auto written = write_private_file(signature, update.signature); !written) return written;
  if (!run_as_administrator(administrator_install_command(app_folder, archive, signature)))
    return std::unexpected(std::string(kAdministratorMoveFailedMessage));
  return {};
}

// The user's own installation, in a working folder beside the app folder;
// gone when this returns.
std::expected<void, ReplaceFailure> install_beside(const VerifiedUpdate& update, const fs::path& app_folder) {
  auto work = WorkingDirectory::create_in(app_folder.parent_path(), working_folder_prefix(app_folder));
  if (!work) return std::unexpected(ReplaceFailure{work.error().value(), work.error().message()});
  const fs::path new_copy = work->path() / "new";
  if (auto unpacked = unpack_into(update.archive, new_copy); !unpacked)
    return std::unexpected(ReplaceFailure{0, unpacked.error()});
  return install_new_copy(new_copy, app_folder, *work, update.app_id, update.installed_version);
}

}  // namespace

std::expected<void, std::string> install_update_archive(const VerifiedUpdate& update, const fs::path& app_folder,
                                                        const AdministratorRunner& run_as_administrator) {
  if (auto private_parent = check_private_parent(app_folder); !private_parent) return private_parent;
  // The lock comes before recovery: the working folder of an installer that is still running must
  // not be taken for a leftover.
  const auto lock = InstallLock::wait(app_folder);
  if (!lock) return std::unexpected(lock.error());
  (void)recover_interrupted_installs_locked(app_folder, update.app_id);

  auto installed = install_beside(update, app_folder);
  if (installed) return {};
  // The working folder of install_beside is already gone here, so this route starts again from the
  // archive bytes in memory.
  if (is_permission_denied(installed.error().error)) return ask_administrator(update, app_folder, run_as_administrator);
  return std::unexpected(installed.error().text);
}

}  // namespace tamblin::updater
