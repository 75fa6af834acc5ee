/*
 * Builds one small app folder in two forms, as archive entries and as real files on disk, and
 * recognises it again by its version text. The packed form goes through make_tar_gz, while the
 * on-disk form writes the same strings separately. The recogniser takes the version from the
 * program script and then demands that the other pieces agree with it. The three share exact file
 * names and contents, so a change to one has to be made in all.
 */
#include "app_fixture.hpp"

#include <algorithm>
#include <fstream>

#include "test_support.hpp"

namespace tamblin::updater::testing {

namespace fs = std::filesystem;
using Kind = ArchiveEntry::Kind;

// Folders come before what they hold, and no two entries share a modification time, so a time put
// on the wrong entry shows up.
std::vector<ArchiveEntry> app_entries(const std::string& version) {
  const std::string id(testing::kAppId);
  return {
      {"Tamblin", Kind::directory, 0755, 1'650'000'000, ""},
      {"Tamblin/tamblin", Kind::file, 0755, 1'650'000'100, "#!/bin/sh\necho " + version + "\n"},
      {"Tamblin/.tamblin-app", Kind::file, 0644, 1'650'000'200, id + "\n" + version + "\n"},
      {"Tamblin/share", Kind::directory, 0755, 1'650'000'300, ""},
      {"Tamblin/share/notes-" + version + ".txt", Kind::file, 0644, 1'650'000'400, "notes of " + version},
      {"Tamblin/current", Kind::symlink, 0777, 1'650'000'500, "tamblin"},
  };
}

std::string app_archive(const std::string& version) { return make_tar_gz(app_entries(version)); }

VerifiedUpdate verified_update(std::string_view archive, std::string_view signature,
                               std::string_view installed_version) {
  return {.archive = archive,
          .signature = signature,
          .app_id = kAppId,
          .installed_version = *parse_semver(installed_version)};
}

void make_app_folder(const fs::path& folder, const std::string& version) {
  fs::create_directories(folder / "share");
  write_file(folder / "tamblin", "#!/bin/sh\necho " + version + "\n");
  fs::permissions(folder / "tamblin", fs::perms(0755));
  write_file(folder / ".tamblin-app", std::string(testing::kAppId) + "\n" + version + "\n");
  write_file(folder / "share" / ("notes-" + version + ".txt"), "notes of " + version);
  // Throws when the link already exists, so a folder can be filled only once.
  fs::create_symlink("tamblin", folder / "current");
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

std::string whole_app_version(const fs::path& folder) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a whole app folder counts as no app.
  if (!fs::is_directory(fs::symlink_status(folder, error))) return "";
  const std::string program = read_file(folder / "tamblin");
  const std::string prefix = "#!/bin/sh\necho ";
  if (!program.starts_with(prefix) || !program.ends_with("\n")) return "";
  // For version 1.2.0 the program has 21 bytes: 15 of prefix, 5 of version and the newline, so
  // this is substr(15, 5). The prefix ends in a space, so a text passing both tests has at least
  // 16 bytes and the subtraction cannot wrap.
  const std::string version = program.substr(prefix.size(), program.size() - prefix.size() - 1);
  // The name lists are sorted, and the dot sorts before letters.
  const bool whole =
      names_in(folder) == std::vector<std::string>{".tamblin-app", "current", "share", "tamblin"} &&
      names_in(folder / "share") == std::vector<std::string>{"notes-" + version + ".txt"} &&
      read_file(folder / "share" / ("notes-" + version + ".txt")) == "notes of " + version &&
      read_file(folder / ".tamblin-app") == std::string(testing::kAppId) + "\n" + version + "\n" &&
      fs::read_symlink(folder / "current", error) == "tamblin" &&
      (fs::status(folder / "tamblin").permissions() & fs::perms::owner_exec) != fs::perms::none;
  return whole ? version : "";
}

}  // namespace tamblin::updater::testing
