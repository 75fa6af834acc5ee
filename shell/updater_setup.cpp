/*
 * Turns the compiled-in build settings into the updater's settings and its two identities. The key
 * and the application identifier each come from a single build setting, so the ordinary update and
 * the administrator step work with the same values.
 */
#include "shell/updater_setup.hpp"

#include "platform/gtk/proxy_resolver.hpp"

namespace tamblin {

std::expected<updater::UpdaterSettings, std::string> updater_settings(const BuildSettings& settings) {
  updater::UpdaterSettings out;
  out.endpoints = {std::string(settings.update_endpoint)};
  out.pubkey = std::string(settings.update_pubkey);
  out.windows = updater::WindowsInstallerOptions{.install_mode = "passive"};
  // The same way out as the web view: the desktop's proxy settings.
  out.proxies = platform::gtk::desktop_proxies_for;
  // Checked last, once every field is filled in; the caller gets either checked settings or the
  // error.
  return updater::checked_updater_settings(std::move(out));
}

updater::BuildIdentity updater_identity(const BuildSettings& settings, const SemVer& package_version) {
  return updater::BuildIdentity{
      .current_version = package_version,
      .target = std::string(settings.update_target),
      .arch = std::string(settings.update_arch),
      .bundle_type = std::string(settings.update_bundle_type),
      .app_id = std::string(settings.identifier),
  };
}

std::expected<updater::AdministratorIdentity, std::string> administrator_identity(const BuildSettings& settings) {
  // The version is still text here and may fail to parse, unlike in updater_identity, whose caller
  // passes it already parsed.
  auto version = parse_semver(settings.version);
  if (!version) return std::unexpected("invalid package version: " + version.error());
  return updater::AdministratorIdentity{
      .app_id = std::string(settings.identifier),
      .pubkey = std::string(settings.update_pubkey),
      .installed_version = std::move(*version),
  };
}

}  // namespace tamblin
