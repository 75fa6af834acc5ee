// Desktop primitives beyond the window, in neutral terms: keeping running
// without a window, a tray item with a menu, a global shortcut, starting at
// login. (App links and page notifications reach the backend on their own:
// see AppSpec's link handler; notifications need nothing from above.)
// Main thread only, like every window call.
#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"

namespace tamblin::platform {

// An item of the tray's menu; empty id and text make a separator. Its
// activation goes to the menu-event handlers under its id, like a menu item.
struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<bool> checked;  // a check item when set
};

struct TrayItem {
  std::string icon_name;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
};

// How a global shortcut stands: active, or why not, in a line for a menu.
struct ShortcutState {
  bool active = false;
  Message text;
};

// The state of a menu-bar item the shell changes while running.
struct MenuItemState {
  Message text;
  bool enabled = true;
  std::optional<bool> checked;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The main window shown, restored, raised and focused.
  virtual void bring_forward() = 0;
  // The main window hidden (when it may stay in the background) or minimised.
  virtual void put_away(bool hide) = 0;
  // Whether the main window is the active window of the desktop.
  virtual bool is_forward() = 0;
  // While on, closing the main window hides it and the process goes on.
  virtual void keep_running_without_window(bool on) = 0;
  virtual void quit() = 0;
  // Loads an address in the main web view.
  virtual void open_in_window(std::string_view address) = 0;
  // Changes a menu-bar item in place (its id as in the menu bar).
  virtual void set_menu_item(std::string_view id, const MenuItemState& state) = 0;

  // Offers the item to the desktop's tray; `hosted` hears whether a tray
  // shows it, now and whenever that changes.
  virtual void show_tray_item(const TrayItem& item, std::function<void(bool hosted)> hosted) = 0;
  virtual void update_tray_menu(const std::vector<TrayMenuItem>& menu) = 0;

  // Registers a shortcut ("Ctrl+Alt+Space") that works from any application;
  // `state` hears how that went (perhaps later), `pressed` each press.
  virtual void register_global_shortcut(std::string_view shortcut, std::string_view description,
                                        std::function<void(const ShortcutState&)> state,
                                        std::function<void()> pressed) = 0;

  // Starting at login: what is set up now, and setting it up or removing it.
  // `background` starts the program without its window.
  virtual bool starts_at_login() = 0;
  virtual void set_start_at_login(bool on, bool background,
                                  std::function<void(std::expected<bool, std::string>)> done) = 0;
};

}  // namespace tamblin::platform
