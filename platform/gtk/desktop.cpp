#include "platform/gtk/desktop.hpp"

#include "platform/gtk/autostart.hpp"
#include "platform/gtk/global_shortcut.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/menu_focus.hpp"
#include "platform/gtk/translation.hpp"
#include "platform/gtk/tray_icon.hpp"
#include "platform/gtk/web_view.hpp"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <gdk/x11/gdkx.h>

namespace tamblin::platform::gtk {
namespace {

// Whether `window` is `top` or one of its descendants.
bool x11_window_within(Display* x, Window window, Window top) {
  while (window != None && window != PointerRoot) {
    if (window == top) return true;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    window = parent;
  }
  return false;
}

}  // namespace

GtkDesktop::GtkDesktop(GtkApp& app) : app_(app) {}
GtkDesktop::~GtkDesktop() = default;

GtkWindow* GtkDesktop::main_window() {
  auto* view = static_cast<GtkWebView*>(app_.webview("main"));
  GtkRoot* root = view ? gtk_widget_get_root(view->widget()) : nullptr;
  return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void GtkDesktop::bring_forward() {
  GtkWindow* window = main_window();
  if (!window) return;
  gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)); surface && GDK_IS_TOPLEVEL(surface)) {
    // Restored from minimised: presenting alone leaves some window managers'
    // iconic windows where they are.
    if (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED)
      gtk_window_unminimize(window);
  }
  gtk_window_present(window);
  // Brought forward to be typed into: the keyboard goes to the page unless
  // one of the window's own fields (the find bar's) has it.
  if (keyboard_in_menu_bar_or_nowhere(window))
    if (auto* view = static_cast<GtkWebView*>(app_.webview("main"))) gtk_widget_grab_focus(view->widget());
}

void GtkDesktop::put_away(bool hide) {
  GtkWindow* window = main_window();
  if (!window) return;
  // On Wayland a minimised window comes back only when the compositor is
  // handed an activation token, which a shortcut portal's press may not carry
  // (KDE Plasma 5.27's does not): the window is hidden there instead, and
  // shown again as a new one.
  if (hide || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))))
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  else gtk_window_minimize(window);
}

bool GtkDesktop::is_forward() {
  GtkWindow* window = main_window();
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  // On X11 a shortcut's key grab takes the keyboard from the window while the
  // key is down, and GTK counts the window inactive for as long: the server's
  // own input focus says where the keyboard goes once the key is up.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_X11_SURFACE(surface)) {
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* x = gdk_x11_display_get_xdisplay(display);
    // A window that goes meanwhile is an error of the server's, not a fatal one.
    gdk_x11_display_error_trap_push(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    bool forward = focus != None && x11_window_within(x, focus, gdk_x11_surface_get_xid(surface));
    gdk_x11_display_error_trap_pop_ignored(display);
    return forward;
  }
  return gtk_window_is_active(window);
}

void GtkDesktop::keep_running_without_window(bool on) { keep_running_ = on; }

void GtkDesktop::quit() { g_application_quit(G_APPLICATION(app_.application())); }

void GtkDesktop::open_in_window(std::string_view address) {
  if (auto* view = static_cast<GtkWebView*>(app_.webview("main"))) view->load_over_page(std::string(address));
}

void GtkDesktop::set_menu_item(std::string_view id, const MenuItemState& state) {
  const BuiltMenuItem* built = app_.menu_item(id);
  if (!built) return;
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app_.application()), built->action.c_str());
  if (G_IS_SIMPLE_ACTION(action)) {
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), state.enabled);
    if (state.checked && g_action_get_state_type(action))
      g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(*state.checked));
  }
  // Menu items are immutable: a new one takes the old one's place.
  std::string detailed = "app." + built->action;
  auto entry = ObjectRef<GMenuItem>::adopt(g_menu_item_new(translated(state.text).c_str(), detailed.c_str()));
  if (!built->accel.empty()) g_menu_item_set_attribute(entry.get(), "accel", "s", built->accel.c_str());
  g_menu_remove(built->section.get(), built->position);
  g_menu_insert_item(built->section.get(), built->position, entry.get());
}

void GtkDesktop::show_tray_item(const TrayItem& item, std::function<void(bool hosted)> hosted) {
  tray_ = std::make_unique<TrayIcon>(app_, item, std::move(hosted));
}

void GtkDesktop::update_tray_menu(const std::vector<TrayMenuItem>& menu) {
  if (tray_) tray_->set_menu(menu);
}

void GtkDesktop::register_global_shortcut(std::string_view shortcut, std::string_view description,
                                          std::function<void(const ShortcutState&)> state,
                                          std::function<void()> pressed) {
  shortcut_.reset();
  shortcut_ = GlobalShortcut::start(app_, std::string(shortcut), translated(description), std::move(state),
                                    std::move(pressed));
}

bool GtkDesktop::starts_at_login() { return autostart_entry_exists(app_.context().identifier); }

void GtkDesktop::set_start_at_login(bool on, bool background,
                                    std::function<void(std::expected<bool, std::string>)> done) {
  change_autostart(app_, on, background, std::move(done));
}

void GtkDesktop::watch_window(GtkWindow* window) {
  connect_signal<gboolean(GtkWindow*)>(window, "close-request", [this](GtkWindow* closing) -> gboolean {
    if (!keep_running_ || closing != main_window()) return FALSE;
    gtk_widget_set_visible(GTK_WIDGET(closing), FALSE);
    return TRUE;
  });
}

}  // namespace tamblin::platform::gtk
