/*
 * Flattens capabilities and service manifests into one permission table. For each capability, the
 * window, web-view and URL patterns are parsed into a list of entries, and the grants are expanded
 * through nested sets down to single permissions. Each permission then stamps a copy of those
 * entries with its scope id and appends them under the commands it allows or denies. A permission
 * that names no command adds its scope to the service's global scope instead. The first error ends
 * the work, and no partial table is returned.
 */
#include "permissions/permission_resolution.hpp"

#include "base/command_name.hpp"

#include <algorithm>

namespace tamblin::permissions {
namespace {

using Error = std::unexpected<std::string>;

// Deeper nesting than any real set needs; stops a set that contains itself.
constexpr int kMaxSetDepth = 8;

// A single permission reached from a grant, with the inline scope already merged in.
struct Expanded {
  std::string service;  // empty for an application command
  PermissionDef permission;
};

// Manifests are looked up by the full service name, but global scopes and command names use the
// short one: "core:window" becomes "window".
std::string without_core(std::string_view service) {
  return std::string(service.starts_with("core:") ? service.substr(5) : service);
}

// Works on a copy, so the manifest's own scope stays unchanged. With neither scope given the
// result is empty, which means no scope at all.
std::optional<ScopeSet> merged(const std::optional<ScopeSet>& own, const std::optional<ScopeSet>& added) {
  if (!own) return added;
  if (!added) return own;
  ScopeSet scope = *own;
  append_scope(scope, *added);
  return scope;
}

// Walks sets depth first and appends each permission it reaches to `out`, handing the same inline
// scope to all of them. A set hides a permission of the same identifier, because sets are looked
// up first. After an error `out` may hold part of the result, so the caller must drop it.
std::expected<void, std::string> expand(const Manifests& manifests, std::string_view service, std::string_view id,
                                        const std::optional<ScopeSet>& inline_scope, int depth,
                                        std::vector<Expanded>& out) {
  // A grant starts at depth 0, so members down to depth 8 are accepted and a set that contains
  // itself fails at depth 9.
  if (depth > kMaxSetDepth)
    return Error("permission set " + std::string(service) + ":" + std::string(id) + " nests too deeply");
  auto manifest = manifests.find(service);
  if (manifest == manifests.end()) return Error("unknown service " + std::string(service));
  if (auto set = manifest->second.sets.find(id); set != manifest->second.sets.end()) {
    for (const std::string& member : set->second) {
      // Service names can hold a colon themselves, so the last one splits: "core:path:default" is
      // "default" of "core:path". A member without a colon stays in the current service.
      const std::size_t colon = member.rfind(':');
      const std::string_view member_service =
          colon == std::string::npos ? service : std::string_view(member).substr(0, colon);
      const std::string_view member_id =
          colon == std::string::npos ? std::string_view(member) : std::string_view(member).substr(colon + 1);
      if (auto done = expand(manifests, member_service, member_id, inline_scope, depth + 1, out); !done) return done;
    }
    return {};
  }
  auto permission = manifest->second.permissions.find(id);
  if (permission == manifest->second.permissions.end())
    return Error("unknown permission " + std::string(service) + ":" + std::string(id));
  Expanded e{std::string(service), permission->second};
  e.permission.scope = merged(e.permission.scope, inline_scope);
  out.push_back(std::move(e));
  return {};
}

std::expected<std::vector<Glob>, std::string> parse_globs(const std::vector<std::string>& patterns) {
  std::vector<Glob> globs;
  for (const std::string& text : patterns) {
    auto glob = Glob::parse(text);
    if (!glob) return Error(glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// The entries one permission of `capability` adds per command, still without
// scope: Local first, then one per remote pattern.
std::expected<std::vector<ResolvedEntry>, std::string> entries_for(const Capability& capability) {
  auto windows = parse_globs(capability.windows);
  if (!windows) return Error(windows.error());
  auto webviews = parse_globs(capability.webviews);
  if (!webviews) return Error(webviews.error());
  std::vector<ResolvedEntry> entries;
  // A capability that is neither local nor has remote URLs yields an empty list, so its grants add
  // no entries.
  if (capability.local) entries.push_back({LocalContext{}, *windows, *webviews, std::nullopt});
  for (const std::string& text : capability.remote_urls) {
    auto pattern = UrlPattern::parse(text);
    if (!pattern) return Error(pattern.error());
    entries.push_back({RemoteContext{std::move(*pattern)}, *windows, *webviews, std::nullopt});
  }
  return entries;
}

}  // namespace

std::string full_command_name(std::string_view service, std::string_view command) {
  if (service.empty()) return std::string(command);
  return service_command_name(without_core(service), command);
}

// Only the identifier gets hyphens; the command keeps its underscores, so "allow-open-url" allows
// "open_url". The pair must be in the manifest before resolve_permissions runs, or grants that
// name it fail as unknown. An existing permission under either identifier is replaced.
void add_command_permissions(Manifest& manifest, const std::string& command) {
  std::string hyphenated = command;
  std::ranges::replace(hyphenated, '_', '-');
  manifest.permissions["allow-" + hyphenated] = {.allow = {command}};
  manifest.permissions["deny-" + hyphenated] = {.deny = {command}};
}

std::expected<PermissionTable, std::string> resolve_permissions(const Manifests& manifests,
                                                                std::vector<Capability> capabilities) {
  // The order fixes the scope ids and the order of entries per command. Being stable, the sort
  // keeps capabilities with equal identifiers in the order given.
  std::ranges::stable_sort(capabilities, {}, &Capability::identifier);
  PermissionTable table;
  std::uint64_t last_scope_id = 0;
  for (const Capability& capability : capabilities) {
    auto fail = [&](const std::string& why) { return Error("capability " + capability.identifier + ": " + why); };
    // Parsed up front, so that a malformed pattern fails even where no
    // permission would use it.
    const auto contexts = entries_for(capability);
    if (!contexts) return fail(contexts.error());
    std::vector<Expanded> permissions;
    for (const Grant& grant : capability.grants) {
      const std::size_t colon = grant.id.rfind(':');
      if (colon == std::string::npos) {
        // An application command, granted as if a permission allowed it.
        permissions.push_back({"", {.allow = {grant.id}, .scope = grant.scope}});
        continue;
      }
      auto done = expand(manifests, std::string_view(grant.id).substr(0, colon),
                         std::string_view(grant.id).substr(colon + 1), grant.scope, 0, permissions);
      if (!done) return fail(done.error());
    }
    for (const Expanded& e : permissions) {
      const PermissionDef& p = e.permission;
      // Without commands there is nothing to attach entries to, so the scope applies to the whole
      // service, whichever windows the capability names.
      if (p.allow.empty() && p.deny.empty()) {
        if (!p.scope) continue;
        append_scope(table.global_scopes[without_core(e.service)], *p.scope);
        continue;
      }
      std::optional<std::uint64_t> scope_id;
      if (p.scope) {
        // Ids start at 1, and one id serves the whole permission: two allowed commands in a
        // capability with three contexts give six entries that share it.
        scope_id = ++last_scope_id;
        table.command_scopes[*scope_id] = *p.scope;
      }
      // Copied for each permission, so that the scope id of one does not carry over to the next.
      auto entries = *contexts;
      for (ResolvedEntry& entry : entries) entry.scope_id = scope_id;
      for (const std::string& command : p.allow) {
        // Appending keeps what earlier permissions and capabilities added for the same command.
        auto& list = table.allowed[full_command_name(e.service, command)];
        list.insert(list.end(), entries.begin(), entries.end());
      }
      for (const std::string& command : p.deny) {
        auto& list = table.denied[full_command_name(e.service, command)];
        list.insert(list.end(), entries.begin(), entries.end());
      }
    }
  }
  return table;
}

}  // namespace tamblin::permissions
