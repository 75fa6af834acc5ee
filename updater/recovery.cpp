#include "updater/recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "updater/app_folder.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/executable_path.hpp"
#include "updater/install_lock.hpp"
#include "updater/update_client.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

// Names beside the app folder that look like its working folders.
std::vector<std::string> candidate_names(int parent, const std::string& prefix) {
  std::vector<std::string> names;
  const int listing = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* folder = ::fdopendir(listing);
  if (!folder) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.starts_with(prefix)) names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

// Ours to act on: a folder itself (not a link to one), made by an
// installation of the running user (mkdtemp makes it 0700), whose backup,
// if any, is a folder of the same user. Anything else beside the app folder
// may have been planted by someone else, and is left alone.
bool is_own_working_folder(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool own = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
  struct stat previous {};
  const bool has_previous = ::fstatat(fd, std::string(kPreviousCopyName).c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(fd);
  if (!own) return false;
  if (!has_previous) return true;
  return S_ISDIR(previous.st_mode) && previous.st_uid == ::geteuid();
}

}  // namespace

std::expected<void, std::string> recover_interrupted_installs_locked(const fs::path& app_folder,
                                                                     std::string_view app_id) {
  const std::string prefix = working_folder_prefix(app_folder);
  const int parent = ::open(app_folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return {};
  std::vector<fs::path> leftovers;
  for (const auto& name : candidate_names(parent, prefix)) {
    if (is_own_working_folder(parent, name)) leftovers.push_back(app_folder.parent_path() / name);
  }
  ::close(parent);
  std::expected<void, std::string> outcome;
  std::error_code error;
  for (const auto& work : leftovers) {
    const fs::path previous = work / kPreviousCopyName;
    if (fs::is_directory(fs::symlink_status(previous, error)) && !carries_app_marker(previous, app_id)) {
      if (outcome) outcome = std::unexpected("`" + previous.string() + "` is not a backup of this app");
      continue;  // not ours to apply, and not ours to delete unread
    }
    if (auto restored = restore_previous_copy(work, app_folder); !restored) {
      if (outcome) outcome = restored;
      continue;  // the backup stays for the next start
    }
    fs::remove_all(work, error);
  }
  return outcome;
}

std::expected<void, std::string> recover_interrupted_installs(const fs::path& app_folder, std::string_view app_id) {
  const auto lock = InstallLock::try_take(app_folder);
  if (!lock) return {};  // another instance is installing right now
  return recover_interrupted_installs_locked(app_folder, app_id);
}

std::expected<void, std::string> recover_at_start(std::string_view app_id) {
  const auto& executable = running_executable_path();
  if (!executable) return {};
  const auto app_folder = installed_bundle_for(*executable, app_id);
  if (!app_folder) return {};
  return recover_interrupted_installs(*app_folder, app_id);
}

}  // namespace tamblin::updater
