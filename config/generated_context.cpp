#include "config/generated_context.hpp"

#include "config/assets.hpp"
#include "config/build_permissions.hpp"
#include "config/embedded_icon.hpp"

namespace tamblin::config {

platform::WindowDefinition main_window_definition(const BuildSettings& settings) {
  platform::WindowDefinition w;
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
  w.title_bar_style = platform::TitleBarStyle::Transparent;
  w.hidden_title = true;
  w.accept_first_mouse = true;
  w.background_color = platform::Color{245, 242, 234, 255};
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

std::expected<GeneratedContext, std::string> make_generated_context(const BuildSettings& settings) {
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
  auto permissions = make_permission_table(settings);
  if (!permissions) return std::unexpected("invalid permission table: " + permissions.error());
  context.permissions = std::make_shared<const PermissionTable>(std::move(*permissions));
  context.default_window_icon = {
      .rgba = {reinterpret_cast<const std::uint8_t*>(embedded::window_icon.data()),
               embedded::window_icon.size()},
      .width = 32,
      .height = 32,
  };
  context.assets = &packaged_assets();
  return context;
}

platform::Context platform_context(const GeneratedContext& context) {
  platform::Context out;
  out.product_name = context.config.identity.product_name;
  out.version = context.config.identity.version;
  out.identifier = context.config.identity.identifier;
  out.windows = context.config.windows;
  out.default_window_icon = context.default_window_icon;
  out.access = make_access_check(context.permissions);
  const AssetTable* assets = context.assets;
  out.assets = [assets](std::string_view url) { return serve_request(*assets, url); };
  return out;
}

}  // namespace tamblin::config
