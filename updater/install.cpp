#include "updater/install.hpp"

#include "updater/bundle_replacement.hpp"
#include "updater/unpack.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

std::expected<void, std::string> install_update_archive(std::string_view archive,
                                                        const std::filesystem::path& installed_bundle,
                                                        const AdministratorRunner& run_as_administrator) {
  auto backup = WorkingDirectory::create("tamblin-update-backup-");
  if (!backup) return std::unexpected(backup.error());
  auto extraction = WorkingDirectory::create("tamblin-update-bundle-");
  if (!extraction) return std::unexpected(extraction.error());

  if (auto unpacked = unpack_update_archive(archive, extraction->path()); !unpacked) return unpacked;
  return replace_installed_bundle(extraction->path(), installed_bundle, *backup, run_as_administrator);
}

}  // namespace tamblin::updater
