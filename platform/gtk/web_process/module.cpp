// Loaded by every web process the shell's engine starts. The shell tells
// each one its role, and the environment to put back, when it starts.
// Anything else is left to run untouched.
#include <webkit/webkit-web-process-extension.h>

#include <string_view>

#include "platform/gtk/web_process/page_environment.hpp"
#include "platform/gtk/web_process/spare_exit.hpp"
#include "platform/gtk/web_process/start_message.hpp"
#include "platform/spare_process.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  using namespace tamblin::platform;
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(gtk::kWebProcessStartFormat))) return;
  const char* role = nullptr;
  GVariantIter* environment = nullptr;
  g_variant_get(data, gtk::kWebProcessStartFormat, &role, &environment);
  // Before anything of the engine's reads them (its GL display comes with
  // the first page).
  gtk::restore_page_environment(environment);
  g_variant_iter_free(environment);
  const bool spare = std::string_view(role) == kSpareProcessRole;
  g_free(const_cast<char*>(role));
  if (spare) gtk::end_unless_given_a_page(extension);
}
