// The tray item over the StatusNotifierItem protocol, written with GDBus: the
// item and its menu (com.canonical.dbusmenu) are objects on the session bus,
// registered with org.kde.StatusNotifierWatcher whenever one runs (KDE, and
// GNOME with its AppIndicator extension; plain GNOME has none).
#pragma once
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

class TrayIcon {
 public:
  TrayIcon(GtkApp& app, TrayItem item, std::function<void(bool hosted)> hosted);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void set_menu(const std::vector<TrayMenuItem>& menu);

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* property, GError** error, gpointer self);
  // Registers once the item's name is ours and a watcher runs.
  void register_when_ready();
  void register_with_watcher();
  // Whether another attempt was planned.
  bool retry_later();
  void stop_retrying();
  void set_hosted(bool hosted);
  GVariant* item_property(const std::string& property);
  GVariant* menu_property(const std::string& property);
  GVariant* layout() const;
  GVariant* item_properties(std::size_t index) const;
  void report(const std::string& id);

  GtkApp& app_;
  TrayItem item_;
  std::function<void(bool)> hosted_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  guint revision_ = 1;
  bool is_hosted_ = false;
  bool name_owned_ = false;
  std::string watcher_owner_;  // the watcher's unique name while one runs
  std::string icon_theme_path_;
  unsigned attempts_ = 0;
  guint retry_source_ = 0;
  GCancellable* cancellable_ = nullptr;
};

}  // namespace tamblin::platform::gtk
