// Loaded by every web process the shell's engine starts. The shell tells
// each one its role when it starts; the engine's spare, which WebKit never
// gives a page under its sandbox, ends here instead of idling for the life
// of the window. Anything else is left to run untouched, in the environment
// the window's process started with.
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstdlib>
#include <string_view>

#include "platform/gtk/web_process/start_message.hpp"
#include "platform/spare_process.hpp"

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

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(tamblin::platform::gtk::kWebProcessStartFormat))) return;
  const char* role = nullptr;
  GVariantIter* environment = nullptr;
  g_variant_get(data, tamblin::platform::gtk::kWebProcessStartFormat, &role, &environment);
  // Before anything of the engine's reads them (its GL display comes with
  // the first page).
  const char* name = nullptr;
  const char* value = nullptr;
  while (g_variant_iter_next(environment, "{&sm&s}", &name, &value)) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  g_variant_iter_free(environment);
  const bool spare = std::string_view(role) == tamblin::platform::kSpareProcessRole;
  g_free(const_cast<char*>(role));
  if (!spare) return;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  // Below the engine's own work (its messages are dispatched at
  // G_PRIORITY_HIGH_IDLE): a page already on its way here, after a stall,
  // is handed over before the grace is found to be over.
  g_timeout_add_seconds_full(G_PRIORITY_LOW, kGraceSeconds, end_unless_used, extension, nullptr);
}
