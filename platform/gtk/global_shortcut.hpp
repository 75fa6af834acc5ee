// A shortcut that works from any application: the desktop's GlobalShortcuts
// portal where it runs one (the desktop asks the user and keeps the binding),
// else a key grab on the X11 root window, else none, with the reason.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

// "Ctrl+Alt+Space" in the portal's trigger notation ("CTRL+ALT+space") and
// as X11 modifier names and a key name.
struct ShortcutKeys {
  bool ctrl = false, alt = false, shift = false, super = false;
  std::string key;  // the key's name as X and xkb know it: "space", "k", "F1"
};
std::optional<ShortcutKeys> parse_shortcut(const std::string& shortcut);
std::string portal_trigger(const ShortcutKeys& keys);

class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  static std::unique_ptr<GlobalShortcut> start(GtkApp& app, std::string shortcut, std::string description,
                                               std::function<void(const ShortcutState&)> state,
                                               std::function<void()> pressed);
};

}  // namespace tamblin::platform::gtk
