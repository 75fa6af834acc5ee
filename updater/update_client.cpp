/*
 * Turns the updater settings, the build's identity and the executable's path into an UpdateClient,
 * or into the text of the first check that failed. build_update_client asks installed_bundle_for
 * which directory an update replaces; that applies macos_bundle_for on Apple systems and
 * app_folder_for elsewhere. Outside Apple systems, check_private_parent must also accept that
 * directory before a client is built.
 */
#include "updater/update_client.hpp"

#include <optional>

#include "updater/app_folder.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

// Answers nothing where the path has no parent to go up to.
std::optional<fs::path> parent_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  // A root path is its own parent, so the comparison stops the climb there; a bare file name has
  // an empty parent.
  if (parent.empty() || parent == path) return std::nullopt;
  return parent;
}

}  // namespace

std::expected<fs::path, std::string> macos_bundle_for(const fs::path& executable) {
  const auto directory = parent_of(executable);
  if (!directory) return std::unexpected(std::string(kNoBundlePathMessage));
  if (directory->string().find("Contents/MacOS") == std::string::npos) return *directory;
  // From "/Applications/Tamblin.app/Contents/MacOS" the first step gives "Contents" and the second
  // "Tamblin.app"; running out of parents is an error.
  const auto contents = parent_of(*directory);
  const auto bundle = contents ? parent_of(*contents) : std::nullopt;
  if (!bundle) return std::unexpected(std::string(kNoBundlePathMessage));
  return *bundle;
}

std::expected<fs::path, std::string> installed_bundle_for(const fs::path& executable, std::string_view app_id) {
#ifdef __APPLE__
  (void)app_id;
  return macos_bundle_for(executable);
#else
  return app_folder_for(executable, app_id);
#endif
}

std::expected<UpdateClient, std::string> build_update_client(const UpdaterSettings& settings,
                                                             const BuildIdentity& identity,
                                                             const std::expected<fs::path, std::string>& executable) {
  if (settings.endpoints.empty()) return std::unexpected(std::string(kNoEndpointsMessage));
  // Must precede the dereference below; the caller's error text passes through unchanged.
  if (!executable) return std::unexpected(executable.error());
  auto bundle = installed_bundle_for(*executable, identity.app_id);
  if (!bundle) return std::unexpected(bundle.error());
#ifndef __APPLE__
  if (auto private_parent = check_private_parent(*bundle); !private_parent)
    return std::unexpected(private_parent.error());
#endif
  return UpdateClient{
      .endpoints = settings.endpoints,
      .identity = identity,
      .extra_headers = {},
      .installed_bundle = std::move(*bundle),
      .settings = settings,
  };
}

}  // namespace tamblin::updater
