#include "platform/gtk/web_process/spare_exit.hpp"

#include <unistd.h>

namespace tamblin::platform::gtk {
namespace {

// Long enough for a page the engine sends at once to arrive first, should
// an engine after all give its spare one.
constexpr guint kGraceSeconds = 1;

constexpr char kPageArrived[] = "tamblin-page-arrived";

void on_page_created(WebKitWebProcessExtension* extension, WebKitWebPage*, gpointer) {
  g_object_set_data(G_OBJECT(extension), kPageArrived, GINT_TO_POINTER(1));
}

gboolean end_unless_used(gpointer extension) {
  // Nothing of the user's lives here: no page, no storage of its own.
  if (!g_object_get_data(G_OBJECT(extension), kPageArrived)) _exit(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void end_unless_given_a_page(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  // Below the engine's own work (its messages are dispatched at
  // G_PRIORITY_HIGH_IDLE): a page already on its way here, after a stall,
  // is handed over before the grace is found to be over.
  g_timeout_add_seconds_full(G_PRIORITY_LOW, kGraceSeconds, end_unless_used, extension, nullptr);
}

}  // namespace tamblin::platform::gtk
