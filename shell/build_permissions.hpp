// The permissions of this build: the services' manifests and the two
// capabilities, resolved into the table that ships.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.hpp"
#include "config/generated_context.hpp"
#include "permissions/permission_resolution.hpp"

namespace tamblin {

// The manifests of the services whose commands the capabilities grant.
permissions::Manifests build_manifests();

// "packaged-pages" (the launcher page) and "service-pages" (the launcher
// page and the service's pages at "https://" + service domain). The shell's
// own commands are granted where their table says.
std::vector<permissions::Capability> build_capabilities(std::string_view service_domain);

// Both, for the generated context.
config::PermissionSources build_permission_sources(const BuildSettings& settings);

// Fails when a pattern does not parse, for example because the service
// domain is not a valid host.
std::expected<permissions::PermissionTable, std::string> make_permission_table(const BuildSettings& settings);

}  // namespace tamblin
