// The generated context: configuration, package information, window icon,
// permission table and packaged assets, assembled from build settings.
#pragma once
#include <expected>
#include <memory>
#include <string>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/permissions.hpp"
#include "base/semver.hpp"
#include "platform/context.hpp"

namespace tamblin::config {

class AssetTable;

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct GeneratedContext {
  Config config;
  PackageInfo package;
  platform::Icon default_window_icon;
  // Shared with the platform's access check; read-only once built.
  std::shared_ptr<const PermissionTable> permissions;
  const AssetTable* assets = nullptr;
};

// Pure construction from constants; fails only when a compiled-in text does
// not parse (the version, the permission table's patterns).
std::expected<GeneratedContext, std::string> make_generated_context(const BuildSettings& settings);

// The main window as this build defines it.
platform::WindowDefinition main_window_definition(const BuildSettings& settings);

// What the platform needs from the context.
platform::Context platform_context(const GeneratedContext& context);

}  // namespace tamblin::config
