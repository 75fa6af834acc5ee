// The configuration record: every setting that shapes the shell, compiled in
// and assembled once at start-up. Read-only afterwards.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// A window as this build defines it. Every setting is kept, including those
// no backend maps yet; the shell hands the platform its own copy.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  // A packaged path ("index.html"), resolved against the asset origin, or an
  // absolute URL.
  std::string url = "index.html";
  std::optional<std::string> title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true, visible = true;
  bool decorations = true, transparent = false, shadow = true;
  bool always_on_top = false, always_on_bottom = false;
  bool visible_on_all_workspaces = false, skip_taskbar = false, content_protected = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<Color> background_color;
  bool allow_link_preview = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool javascript_disabled = false;
  bool general_autofill_enabled = true;
  std::optional<bool> devtools;
};

struct LocalFileScheme {
  bool enabled = false;
  std::vector<std::string> allowed_paths;
};

enum class CommandPattern { Brownfield, Isolation };

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  LocalFileScheme local_files;
  CommandPattern pattern = CommandPattern::Brownfield;
  std::vector<std::string> capabilities;  // empty: every capability applies
  std::map<std::string, std::string> extra_headers;
};

struct AppSwitches {
  bool global_api = false;
  bool macos_private_api = false;
  bool tray_icon = false;
};

struct BuildInputs {
  std::string frontend_dir = "page";
  std::optional<std::string> dev_url;
};

struct Config {
  Identity identity;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  AppSwitches app;
  BuildInputs build;
  std::vector<std::string> bundle_icons;
};

}  // namespace tamblin::config
