// The updater's inputs as this build defines them: its settings and the
// identity it reports, both from the compiled-in build settings.
#pragma once
#include <expected>
#include <string>

#include "base/semver.hpp"
#include "config/build_settings.hpp"
#include "updater/administrator_install.hpp"
#include "updater/request_url.hpp"
#include "updater/settings.hpp"

namespace tamblin {

// One endpoint (the update manifest address), the verification key and the
// passive Windows install mode; the three dangerous flags stay off. Checked,
// so a build with an unusable endpoint fails at start-up.
std::expected<updater::UpdaterSettings, std::string> updater_settings(const BuildSettings& settings);

updater::BuildIdentity updater_identity(const BuildSettings& settings, const SemVer& package_version);

// What the administrator step trusts: this build's marker, key and version.
std::expected<updater::AdministratorIdentity, std::string> administrator_identity(const BuildSettings& settings);

}  // namespace tamblin
