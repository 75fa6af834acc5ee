// A window as the configuration describes it. Pure data, shared by the
// configuration record and the platform: every backend maps what it can and
// documents what has no effect on its system.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tamblin {

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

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

}  // namespace tamblin
