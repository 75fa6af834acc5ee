/*
 * Replays the start message's entries, in order, onto this process's own environment.
 */
#include "platform/gtk/web_process/page_environment.hpp"

#include <cstdlib>

namespace tamblin::platform::gtk {

void restore_page_environment(GVariantIter* environment) {
  const char* name = nullptr;
  const char* value = nullptr;
  // The & borrows both strings from the message, so neither is freed here.
  while (g_variant_iter_next(environment, "{&sm&s}", &name, &value)) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
}

}  // namespace tamblin::platform::gtk
