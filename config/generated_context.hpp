// The generated context: configuration, package information, window icon,
// permission table and packaged assets, assembled from build settings.
#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/semver.hpp"
#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "permissions/permission_resolution.hpp"

namespace tamblin::assets {
class AssetTable;
}

namespace tamblin::config {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
  std::uint32_t width = 0, height = 0;
};

// What the permission table is resolved from: the services' manifests and
// the capabilities of this build.
struct PermissionSources {
  permissions::Manifests manifests;
  std::vector<permissions::Capability> capabilities;
};

struct GeneratedContext {
  Config config;
  PackageInfo package;
  Icon default_window_icon;
  // Shared with the access check; read-only once built.
  std::shared_ptr<const permissions::PermissionTable> permissions;
  const assets::AssetTable* assets = nullptr;
};

// Pure construction from constants; fails only when a compiled-in text does
// not parse (the version, the permission table's patterns).
std::expected<GeneratedContext, std::string> make_generated_context(const BuildSettings& settings,
                                                                    const assets::AssetTable& assets,
                                                                    PermissionSources permission_sources);

// The main window as this build defines it.
WindowDefinition main_window_definition(const BuildSettings& settings);

}  // namespace tamblin::config
