// Tamblin within reach from anywhere on the desktop: the quick-ask shortcut,
// the tray item and keeping running without the window, starting at login,
// and app links. It keeps the user's settings and applies them through the
// platform's desktop primitives; the menu items and the tray's menu show
// what is in effect.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "base/message.hpp"
#include "shell/desktop_settings.hpp"

namespace tamblin {

// Ids of the tray menu's own items (the others are menu-table ids).
inline constexpr std::string_view kTrayShowId = "show";
inline constexpr std::string_view kTrayQuitId = "quit";
inline constexpr std::string_view kQuickAskId = "quick-ask";
inline constexpr std::string_view kKeepRunningId = "keep-running";
inline constexpr std::string_view kStartAtLoginId = "start-at-login";

inline constexpr std::string_view kKeepRunningText = N_("Keep Tamblin running when its window is closed");
inline constexpr std::string_view kKeepRunningWithoutTray =
    N_("Keep Tamblin running when its window is closed (needs a tray, and this desktop shows none)");
inline constexpr std::string_view kStartAtLoginText = N_("Start Tamblin at login");

class DesktopReach {
 public:
  DesktopReach(std::filesystem::path settings_file, std::string service_domain, std::string icon_name);

  // After the menu bar is set: the tray item, the shortcut, the items' states.
  void setup(platform::AppHandle& app);
  void on_menu_event(platform::AppHandle& app, std::string_view id);
  void on_link(platform::AppHandle& app, std::string_view link);
  // A start with the background argument stays hidden only while the user
  // keeps Tamblin running (and comes back if no tray turns out to host it).
  bool may_start_in_background() const { return settings_.keep_running; }
  // Spell-checking as the user left it, and the user's change of it.
  bool spell_checking() const { return settings_.spell_checking; }
  void keep_spell_checking(bool enabled);

  // The tray menu for the current state.
  std::vector<platform::TrayMenuItem> tray_menu() const;

 private:
  void quick_ask(platform::AppHandle& app);
  void toggle_keep_running(platform::AppHandle& app);
  void toggle_start_at_login(platform::AppHandle& app);
  void tray_hosted(platform::AppHandle& app, bool hosted);
  void show_state(platform::AppHandle& app);
  void save();

  std::filesystem::path settings_file_;
  std::string service_domain_;
  std::string icon_name_;
  DesktopSettings settings_;
  bool hosted_ = false;
  bool starts_at_login_ = false;
  Message quick_ask_text_{N_("Quick Ask")};
};

// Reads the settings (with a log line for each problem) and makes the reach.
std::shared_ptr<DesktopReach> make_desktop_reach(std::string_view identifier, std::string service_domain);

}  // namespace tamblin
