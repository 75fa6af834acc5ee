/*
 * Turns a list of trigger strings and callbacks into GTK shortcuts on one controller, which the
 * surrounding widget then owns.
 */
#include "platform/gtk/page_first_keys.hpp"

namespace tamblin::platform::gtk {

void add_page_first_keys(GtkWidget* around_view, std::vector<PageFirstKey> keys) {
  GtkEventController* controller = gtk_shortcut_controller_new();
  // Bubbling up from the view: a key arrives here only after the page let it go.
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
  for (PageFirstKey& key : keys) {
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(key.trigger);
    // A trigger GTK cannot parse drops just that key; the others are still installed.
    if (!trigger) continue;
    // The callback moves to the heap because it must outlive this call; GTK deletes it through the
    // destroy function when the action goes.
    auto* run = new std::function<void()>(std::move(key.run));
    GtkShortcutAction* action = gtk_callback_action_new(
        [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return TRUE;
        },
        run, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller), gtk_shortcut_new(trigger, action));
  }
  gtk_widget_add_controller(around_view, controller);
}

}  // namespace tamblin::platform::gtk
