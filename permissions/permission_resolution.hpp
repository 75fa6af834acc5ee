// Turns capability definitions and service manifests into the permission
// table, at start-up, before anything reads the table.
#pragma once
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "permissions/permissions.hpp"

namespace tamblin::permissions {

struct PermissionDef {
  std::vector<std::string> allow{};  // command names, without the service
  std::vector<std::string> deny{};
  std::optional<ScopeSet> scope{};
};

// The commands a service offers and the permissions that govern them.
struct Manifest {
  // Permissions by identifier; a set identifier maps to its members, each a
  // permission or set of this manifest ("allow-check") or of another one
  // ("core:path:default").
  std::map<std::string, PermissionDef, std::less<>> permissions{};
  std::map<std::string, std::vector<std::string>, std::less<>> sets{};
};

// By service name: "core:window", "opener", ...
using Manifests = std::map<std::string, Manifest, std::less<>>;

// One line of a capability's permission list: "service:identifier" (a
// permission or a set), or the bare name of an application command.
struct Grant {
  std::string id;
  std::optional<ScopeSet> scope{};  // inline, added to the permission's own
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows{};   // glob patterns
  std::vector<std::string> webviews{};  // glob patterns
  bool local = false;
  std::vector<std::string> remote_urls{};  // URL Pattern constructor strings
  std::vector<Grant> grants{};
};

// Capabilities are taken in identifier order. Unknown identifiers, set cycles
// and malformed patterns are errors.
std::expected<PermissionTable, std::string> resolve_permissions(const Manifests& manifests,
                                                                std::vector<Capability> capabilities);

// Adds the pair every offered command has: "allow-" and "deny-" followed by
// the command name with hyphens for underscores ("allow-open-url").
void add_command_permissions(Manifest& manifest, const std::string& command);

// The name a page invokes: "plugin:window|title" for ("core:window", "title").
std::string full_command_name(std::string_view service, std::string_view command);

}  // namespace tamblin::permissions
