#include "updater/app_folder.hpp"

#include <sys/stat.h>

#include <fstream>

#include "updater/update_client.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

// A regular file (not a link) whose first line is `app_id`.
bool holds_marker(const fs::path& marker, std::string_view app_id) {
  struct stat info {};
  if (lstat(marker.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(marker);
  std::string first_line;
  if (!std::getline(in, first_line)) return false;
  if (first_line.ends_with('\r')) first_line.pop_back();
  return first_line == app_id;
}

}  // namespace

bool carries_app_marker(const fs::path& folder, std::string_view app_id) {
  return holds_marker(folder / kAppMarkerName, app_id);
}

std::expected<fs::path, std::string> app_folder_for(const fs::path& executable, std::string_view app_id) {
  fs::path folder = executable.parent_path();
  if (folder.empty() || folder == executable) return std::unexpected(std::string(kNoBundlePathMessage));
  if (!carries_app_marker(folder, app_id)) {
    if (holds_marker(folder / kPackageMarkerName, app_id)) return std::unexpected(std::string(kPackagedCopyMessage));
    return std::unexpected(std::string(kNotAnAppFolderMessage));
  }
  return folder;
}

std::expected<void, std::string> check_app_copy(const fs::path& folder, std::string_view app_id) {
  const fs::path program = folder / kAppProgramName;
  struct stat info {};
  if (lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0)
    return std::unexpected("the update holds no `" + std::string(kAppProgramName) +
                           "` program in its top folder, so it cannot be installed");
  if (!carries_app_marker(folder, app_id))
    return std::unexpected("the update is not a Tamblin app folder (its `" + std::string(kAppMarkerName) +
                           "` marker is missing or names another application)");
  return {};
}

}  // namespace tamblin::updater
