// The permissions of this build: the services' manifests and the two
// capabilities, resolved into the table that ships.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.hpp"
#include "config/permission_resolution.hpp"

namespace tamblin::config {

// The manifests of the services whose commands the capabilities grant.
Manifests build_manifests();

// "packaged-pages" (the launcher page) and "service-pages" (the launcher
// page and the service's pages at "https://" + service domain).
std::vector<Capability> build_capabilities(std::string_view service_domain);

// Fails when a pattern does not parse, for example because the service
// domain is not a valid host.
std::expected<PermissionTable, std::string> make_permission_table(const BuildSettings& settings);

}  // namespace tamblin::config
