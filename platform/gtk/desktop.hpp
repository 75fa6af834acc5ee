// The desktop primitives over GTK and the session bus: the main window's
// comings and goings, the tray item, the global shortcut, starting at login.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop.hpp"

namespace tamblin::platform::gtk {

class GtkApp;
class TrayIcon;
class GlobalShortcut;

class GtkDesktop final : public Desktop {
 public:
  explicit GtkDesktop(GtkApp& app);
  ~GtkDesktop() override;

  void bring_forward() override;
  void put_away(bool hide) override;
  bool is_forward() override;
  void keep_running_without_window(bool on) override;
  void quit() override;
  void open_in_window(std::string_view address) override;
  void set_menu_item(std::string_view id, const MenuItemState& state) override;
  void show_tray_item(const TrayItem& item, std::function<void(bool hosted)> hosted) override;
  void update_tray_menu(const std::vector<TrayMenuItem>& menu) override;
  void register_global_shortcut(std::string_view shortcut, std::string_view description,
                                std::function<void(const ShortcutState&)> state,
                                std::function<void()> pressed) override;
  bool starts_at_login() override;
  void set_start_at_login(bool on, bool background,
                          std::function<void(std::expected<bool, std::string>)> done) override;

  // Called for each window the application creates: closing the main one
  // hides it while the process keeps running.
  void watch_window(GtkWindow* window);

 private:
  GtkWindow* main_window();

  GtkApp& app_;
  bool keep_running_ = false;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<GlobalShortcut> shortcut_;
};

}  // namespace tamblin::platform::gtk
