/*
 * Assembles the context from build settings, an asset table and permission sources. The
 * configuration comes first, then the version is parsed and the permission table resolved; the
 * first failure ends the work and returns its error with a prefix saying which step it was. The
 * asset table is kept by address, so it must outlive the context.
 */
#include "config/generated_context.hpp"

#include "config/embedded_icon.hpp"

namespace tamblin::config {

WindowDefinition main_window_definition(const BuildSettings& settings) {
  WindowDefinition w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = std::string(settings.product_name);
  w.width = 1220;
  w.height = 820;
  w.min_width = 900;
  w.min_height = 600;
  w.center = true;
  w.focus = true;
  w.visible = true;
  w.title_bar_style = TitleBarStyle::Transparent;
  w.hidden_title = true;
  w.accept_first_mouse = true;
  w.background_color = Color{245, 242, 234, 255};
  w.allow_link_preview = false;
  w.zoom_hotkeys_enabled = false;
  return w;
}

namespace {

Config make_config(const BuildSettings& settings) {
  Config c;
  c.identity = {std::string(settings.product_name), std::string(settings.version),
                std::string(settings.identifier)};
  c.windows.push_back(main_window_definition(settings));
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  return c;
}

}  // namespace

std::expected<GeneratedContext, std::string> make_generated_context(const BuildSettings& settings,
                                                                    const assets::AssetTable& assets,
                                                                    PermissionSources permission_sources) {
  GeneratedContext context;
  context.config = make_config(settings);
  auto version = parse_semver(settings.version);
  if (!version) return std::unexpected("invalid package version: " + version.error());
  context.package = {
      .name = std::string(settings.product_name),
      .version = std::move(*version),
      .authors = std::string(settings.maker),
      .description = "Tamblin \u2014 a direct, private AI assistant.",
      .package_name = "tamblin-desktop",
  };
  // The sources were taken by value, so moving the capabilities out empties only this function's
  // own copy.
  auto table = permissions::resolve_permissions(permission_sources.manifests,
                                                std::move(permission_sources.capabilities));
  if (!table) return std::unexpected("invalid permission table: " + table.error());
  // Moved into a shared, const table, so that holders of the pointer read the same one and none
  // can change it.
  context.permissions = std::make_shared<const permissions::PermissionTable>(std::move(*table));
  // The icon is a view of the embedded bytes, not a copy. Its dimensions have to agree with them:
  // 32 by 32 pixels at 4 bytes each is 4096 bytes.
  context.default_window_icon = {
      .rgba = {reinterpret_cast<const std::uint8_t*>(embedded::window_icon.data()),
               embedded::window_icon.size()},
      .width = 32,
      .height = 32,
  };
  context.assets = &assets;
  return context;
}

}  // namespace tamblin::config
