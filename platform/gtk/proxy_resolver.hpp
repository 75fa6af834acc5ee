// The desktop's proxy settings, as GIO's default resolver reads them (GNOME's
// settings, the portal, libproxy's sources), for parts that know no GIO.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::platform::gtk {

// The ways out for an address, best first ("direct://", "http://host:port",
// "socks5://host:port"); empty when the resolver fails. Blocks while the
// resolver asks its sources: call it off the main thread. Thread-safe.
std::vector<std::string> desktop_proxies_for(std::string_view url);

}  // namespace tamblin::platform::gtk
