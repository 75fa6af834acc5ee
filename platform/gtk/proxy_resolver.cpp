/*
 * Asks GIO's default resolver which proxies serve an address and copies the answer, in its order,
 * into strings; a failed lookup is only logged and gives an empty list.
 */
#include "platform/gtk/proxy_resolver.hpp"

#include <gio/gio.h>

namespace tamblin::platform::gtk {

std::vector<std::string> desktop_proxies_for(std::string_view url) {
  std::vector<std::string> proxies;
  std::string address(url);
  GError* error = nullptr;
  char** answer = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), address.c_str(), nullptr, &error);
  if (!answer) {
    g_debug("proxy resolver: %s", error ? error->message : "no answer");
    g_clear_error(&error);
    return proxies;
  }
  for (char** proxy = answer; *proxy; ++proxy) proxies.emplace_back(*proxy);
  g_strfreev(answer);
  return proxies;
}

}  // namespace tamblin::platform::gtk
