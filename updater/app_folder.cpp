/*
 * Decides from marker files whether a folder may be updated and whether a new copy may replace it.
 * The marker checks share one reader of the first two lines: the first is compared with the
 * application id, the second parsed as a version. A new copy is checked from program to marker to
 * version, stopping at the first refusal. The check of the parent folder looks at ownership and
 * mode instead.
 */
#include "updater/app_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <utility>

#include "updater/update_client.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

// A marker file's first two lines (the second empty when missing); nothing
// when it is not a regular file (a link is not followed) or has no first line.
std::optional<std::pair<std::string, std::string>> marker_lines(const fs::path& marker) {
  struct stat info {};
  if (lstat(marker.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream in(marker);
  std::pair<std::string, std::string> lines;
  if (!std::getline(in, lines.first)) return std::nullopt;
  // The result is ignored: a one-line marker still identifies the app, and only the version check
  // needs the second line.
  std::getline(in, lines.second);
  // `getline` drops only the line feed, so a marker with CRLF endings would otherwise fail the
  // comparison with the id.
  for (std::string* line : {&lines.first, &lines.second})
    if (line->ends_with('\r')) line->pop_back();
  return lines;
}

// A regular file (not a link) whose first line is `app_id`.
bool holds_marker(const fs::path& marker, std::string_view app_id) {
  const auto lines = marker_lines(marker);
  return lines && lines->first == app_id;
}

}  // namespace

bool carries_app_marker(const fs::path& folder, std::string_view app_id) {
  return holds_marker(folder / kAppMarkerName, app_id);
}

std::expected<SemVer, std::string> marked_version(const fs::path& folder) {
  const auto lines = marker_lines(folder / kAppMarkerName);
  // With no marker an empty text is parsed, but the test of `lines` below refuses whatever comes
  // of it. The first line is not compared here; check_app_copy does that beforehand.
  auto version = parse_semver(lines ? lines->second : std::string());
  if (!lines || !version)
    return std::unexpected("the update does not say which version it holds (the second line of its `" +
                           std::string(kAppMarkerName) + "` marker), so it cannot be installed");
  return version;
}

std::expected<fs::path, std::string> app_folder_for(const fs::path& executable, std::string_view app_id) {
  fs::path folder = executable.parent_path();
  // A bare `tamblin` has an empty parent, and `/` is its own parent; neither gives a folder to
  // update.
  if (folder.empty() || folder == executable) return std::unexpected(std::string(kNoBundlePathMessage));
  if (!carries_app_marker(folder, app_id)) {
    if (holds_marker(folder / kPackageMarkerName, app_id)) return std::unexpected(std::string(kPackagedCopyMessage));
    return std::unexpected(std::string(kNotAnAppFolderMessage));
  }
  return folder;
}

std::expected<void, std::string> check_app_copy(const fs::path& folder, std::string_view app_id,
                                                const SemVer& installed_version) {
  const fs::path program = folder / kAppProgramName;
  struct stat info {};
  // `lstat` judges the entry itself, so a link is refused even if it leads to an executable.
  if (lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0)
    return std::unexpected("the update holds no `" + std::string(kAppProgramName) +
                           "` program in its top folder, so it cannot be installed");
  if (!carries_app_marker(folder, app_id))
    return std::unexpected("the update is not a Tamblin app folder (its `" + std::string(kAppMarkerName) +
                           "` marker is missing or names another application)");
  const auto version = marked_version(folder);
  if (!version) return std::unexpected(version.error());
  // An equal version is refused too: with 1.4.0 installed, 1.4.0 stops here and 1.4.1 goes on.
  if (*version <= installed_version)
    return std::unexpected("the update holds version " + version->to_string() +
                           ", which is not newer than the installed version " + installed_version.to_string() +
                           ", so it is not installed");
  return {};
}

std::expected<void, std::string> check_private_parent(const fs::path& app_folder) {
  struct stat info {};
  if (::stat(app_folder.parent_path().c_str(), &info) != 0) return std::unexpected(std::string(kSharedFolderMessage));
  const bool own = info.st_uid == ::geteuid();
  const bool root_alone = info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (own || root_alone) return {};
  return std::unexpected(std::string(kSharedFolderMessage));
}

}  // namespace tamblin::updater
