/*
 * Builds the permission sources from static tables and resolves them into one table.
 * build_manifests turns each row of kServices into a manifest with a default set, and
 * build_capabilities says which pages hold which grants. The two meet only by name: a grant such
 * as "core:default" refers to a set that build_manifests fills, so a name changed on one side has
 * to change on the other. make_permission_table runs both and passes on the resolver's result or
 * error.
 */
#include "shell/build_permissions.hpp"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "shell/link_schemes.hpp"

#include "shell/shell_commands.hpp"

namespace tamblin {

using permissions::Capability;
using permissions::Manifest;
using permissions::Manifests;
using permissions::ScopeSet;
namespace {

// One service's row. The commands of both lists get permissions in the manifest, but only those of
// in_default_set also enter its "default" set.
struct ServiceCommands {
  std::string_view service;
  std::initializer_list<std::string_view> in_default_set;
  std::initializer_list<std::string_view> others;  // offered, but granted by no default
};

// Only the commands this build's capabilities can reach are listed; a
// service offers nothing else to pages.
const std::initializer_list<ServiceCommands> kServices = {
    {"core:app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "platform_version"},
     {}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
    {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
    {"core:menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"},
     {}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {}},
    {"core:resources", {"close"}, {}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {}},
    {"core:webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}},
    // Only the maximise toggle changes a window; moving it is granted
    // explicitly, to the pages that mark drag regions.
    {"core:window",
     {"activity_name",
      "available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "theme",
      "title",
      "internal_toggle_maximize"},
     {"start_dragging"}},
    {"updater", {"check", "download", "install", "download_and_install"}, {}},
    {"opener", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
};

// Member order of the default set of "core".
constexpr std::string_view kCoreDefaultMembers[] = {
    "core:path",  "core:event",     "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu",   "core:tray",
};

// Each pattern becomes an allow entry of its own that pairs "url" with it.
ScopeSet url_scope(std::span<const std::string_view> patterns) {
  ScopeSet scope;
  for (std::string_view p : patterns) scope.allow.push_back({{"url", p}});
  return scope;
}

// For patterns written in braces at the call. The span points into the caller's temporary array,
// which outlives this call.
ScopeSet url_scope(std::initializer_list<std::string_view> patterns) {
  return url_scope(std::span(patterns.begin(), patterns.size()));
}

// Gives the name of a command's permission: "open_url" becomes "allow-open-url". The default sets
// refer to permissions by this name, so it has to match what add_command_permissions registers.
std::string allow_id(std::string_view command) {
  std::string id = "allow-" + std::string(command);
  std::ranges::replace(id, '_', '-');
  return id;
}

}  // namespace

Manifests build_manifests() {
  Manifests manifests;
  for (const ServiceCommands& s : kServices) {
    Manifest& m = manifests[std::string(s.service)];
    std::vector<std::string>& defaults = m.sets["default"];
    for (std::string_view command : s.in_default_set) {
      permissions::add_command_permissions(m, std::string(command));
      defaults.push_back(allow_id(command));
    }
    // Not added to defaults: "core:window:default" therefore leaves out start_dragging, and a
    // capability that wants it must name it.
    for (std::string_view command : s.others) permissions::add_command_permissions(m, std::string(command));
  }
  // A scope-only permission; its patterns are the service's defaults for
  // capabilities that name it (none here).
  manifests["opener"].permissions["allow-default-urls"] = {
      .scope = url_scope(kOpenerDefaultPatterns)};
  // Without this entry, "opener:default" would name the commands but not the default URL patterns.
  manifests["opener"].sets["default"].push_back("allow-default-urls");

  // "core" has no row in kServices, so its manifest is created here. Its default set names the
  // default sets of its members, such as "core:path:default", which is how the single grant
  // "core:default" reaches them. A core service added to kServices stays outside that grant until
  // kCoreDefaultMembers lists it too.
  std::vector<std::string>& core = manifests["core"].sets["default"];
  for (std::string_view member : kCoreDefaultMembers) core.push_back(std::string(member) + ":default");
  return manifests;
}

// Both capabilities are bound to the window "main" and hold for local pages, so a local page there
// has the grants of both. Only the second one also names remote pages.
std::vector<Capability> build_capabilities(std::string_view service_domain) {
  // The core defaults and the updater are granted here and not in the capability below, which
  // keeps them from the service's remote pages.
  Capability packaged{
      .identifier = "packaged-pages",
      .windows = {"main"},
      .local = true,
      .grants = {{"core:default"}, {"updater:default"}, {"opener:allow-open-url", url_scope({"https://*"})}},
  };
  // Names its window permissions one by one because it does not take "core:default"; the maximise
  // toggle would otherwise come with that set. Being local too, it is also what gives the packaged
  // page start_dragging, which no default set holds.
  Capability service{
      .identifier = "service-pages",
      .windows = {"main"},
      .local = true,
      .remote_urls = {"https://" + std::string(service_domain) + "/*"},
      .grants = {{"opener:allow-open-url", url_scope(kServiceLinkPatterns)},
                 {"core:window:allow-start-dragging"},
                 {"core:window:allow-internal-toggle-maximize"}},
  };
  std::vector<Capability> capabilities = {std::move(packaged), std::move(service)};
  // Each shell command goes to the capability whose identifier equals the one in its table row. A
  // row that matches neither adds no grant, so the identifiers above and in that table must agree.
  for (const ShellCommand& command : shell_commands())
    for (Capability& capability : capabilities)
      if (capability.identifier == command.capability) capability.grants.push_back({std::string(command.name)});
  return capabilities;
}

config::PermissionSources build_permission_sources(const BuildSettings& settings) {
  return {build_manifests(), build_capabilities(settings.service_domain)};
}

// The capabilities are moved into the resolver, so sources is of no further use after the call.
std::expected<permissions::PermissionTable, std::string> make_permission_table(const BuildSettings& settings) {
  config::PermissionSources sources = build_permission_sources(settings);
  return permissions::resolve_permissions(sources.manifests, std::move(sources.capabilities));
}

}  // namespace tamblin
