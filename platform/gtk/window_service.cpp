/*
 * Carries out two window commands sent by pages, starting a drag and toggling maximize, and
 * supplies the drag region script. handle turns the command's name into a function, finds the
 * window through the web view that sent the request, runs the function on it and answers through
 * the responder.
 */
#include "platform/gtk/window_service.hpp"

#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/scripts.hpp"

namespace tamblin::platform::gtk {
namespace {

// Starts a move with the pointer where it is now; the press that asked for it
// may still be held, which is what the window manager expects.
void begin_move(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!surface || !pointer || !GDK_IS_TOPLEVEL(surface)) return;
  double x = 0, y = 0;
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

}  // namespace

std::vector<std::string> WindowService::page_scripts() const { return {std::string(scripts::drag_region)}; }

bool WindowService::handle(AppHandle&, const CommandRequest& request, std::string_view command,
                           const nlohmann::json&, const Responder& respond) {
  // Still null only when the name is unknown; that path returns false with no answer given.
  void (*act)(GtkWindow*) = nullptr;
  if (command == "start_dragging") act = begin_move;
  else if (command == "internal_toggle_maximize") act = toggle_maximize;
  else return false;
  auto* view = static_cast<GtkWebView*>(app_.webview(request.webview));
  GtkRoot* root = view ? gtk_widget_get_root(view->widget()) : nullptr;
  // The command was recognised, so a missing view or window is answered with a rejection and still
  // counts as handled.
  if (!root || !GTK_IS_WINDOW(root)) {
    respond.reject("window not found");
    return true;
  }
  act(GTK_WINDOW(root));
  // Answers once the move or toggle has been requested, without waiting for it to finish.
  respond.resolve(nullptr);
  return true;
}

}  // namespace tamblin::platform::gtk
