// Which of the service's pages receive the command bridge and its key.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::config {

// The domain and its subdomains, over HTTPS, as the web engine's user-script
// allow-list patterns. What each page may do is the permission table's
// business; pages of other origins get no key at all.
std::vector<std::string> service_bridge_pages(std::string_view service_domain);

}  // namespace tamblin::config
