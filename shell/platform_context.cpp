#include "shell/platform_context.hpp"

#include "assets/assets.hpp"

namespace tamblin {

platform::AccessCheck make_access_check(std::shared_ptr<const permissions::PermissionTable> table) {
  return [table = std::move(table)](const platform::CommandRequest& request) -> platform::AccessDecision {
    permissions::Decision decision =
        permissions::decide(*table, request.name, {.window = request.window, .webview = request.webview, .url = request.url});
    return {.allowed = decision.allowed, .scope = std::move(decision.scope)};
  };
}

namespace {

platform::TitleBarStyle platform_style(config::TitleBarStyle style) {
  switch (style) {
    case config::TitleBarStyle::Transparent: return platform::TitleBarStyle::Transparent;
    case config::TitleBarStyle::Overlay: return platform::TitleBarStyle::Overlay;
    case config::TitleBarStyle::Visible: break;
  }
  return platform::TitleBarStyle::Visible;
}

// Both records list the same settings; a setting added to one side only
// shows here.
static_assert(sizeof(config::WindowDefinition) == sizeof(platform::WindowDefinition));

}  // namespace

platform::WindowDefinition platform_window(const config::WindowDefinition& w) {
  platform::WindowDefinition out;
  out.label = w.label;
  out.create = w.create;
  out.url = w.url;
  out.title = w.title;
  out.width = w.width;
  out.height = w.height;
  out.min_width = w.min_width;
  out.min_height = w.min_height;
  out.max_width = w.max_width;
  out.max_height = w.max_height;
  out.x = w.x;
  out.y = w.y;
  out.center = w.center;
  out.resizable = w.resizable;
  out.maximizable = w.maximizable;
  out.minimizable = w.minimizable;
  out.closable = w.closable;
  out.fullscreen = w.fullscreen;
  out.maximized = w.maximized;
  out.focus = w.focus;
  out.focusable = w.focusable;
  out.visible = w.visible;
  out.decorations = w.decorations;
  out.transparent = w.transparent;
  out.shadow = w.shadow;
  out.always_on_top = w.always_on_top;
  out.always_on_bottom = w.always_on_bottom;
  out.visible_on_all_workspaces = w.visible_on_all_workspaces;
  out.skip_taskbar = w.skip_taskbar;
  out.content_protected = w.content_protected;
  out.title_bar_style = platform_style(w.title_bar_style);
  out.hidden_title = w.hidden_title;
  out.accept_first_mouse = w.accept_first_mouse;
  if (w.background_color) {
    const config::Color& c = *w.background_color;
    out.background_color = platform::Color{c.red, c.green, c.blue, c.alpha};
  }
  out.allow_link_preview = w.allow_link_preview;
  out.drag_drop_enabled = w.drag_drop_enabled;
  out.zoom_hotkeys_enabled = w.zoom_hotkeys_enabled;
  out.incognito = w.incognito;
  out.javascript_disabled = w.javascript_disabled;
  out.general_autofill_enabled = w.general_autofill_enabled;
  out.devtools = w.devtools;
  return out;
}

platform::Context platform_context(const config::GeneratedContext& context) {
  platform::Context out;
  out.product_name = context.config.identity.product_name;
  out.version = context.config.identity.version;
  out.identifier = context.config.identity.identifier;
  for (const config::WindowDefinition& window : context.config.windows) out.windows.push_back(platform_window(window));
  out.default_window_icon = {.rgba = context.default_window_icon.rgba,
                             .width = context.default_window_icon.width,
                             .height = context.default_window_icon.height};
  out.access = make_access_check(context.permissions);
  const assets::AssetTable* assets = context.assets;
  out.assets = [assets](std::string_view url) {
    assets::Response answer = assets::serve_request(*assets, url);
    return platform::SchemeResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
  };
  return out;
}

}  // namespace tamblin
