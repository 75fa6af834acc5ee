// Which pages are the service's own: the one rule the shell applies wherever
// it treats those pages differently (the desktop layer, the failed-load
// fallback, device requests, the command bridge). The bridge script's host
// gate states the same rule in the page; the page tests check that both agree.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tamblin {

// The host of an address in lower case, as the permission table reads it;
// empty when it has none (data:, blob:, about: addresses) or when the address
// is not in the web view's canonical form.
std::string url_host(std::string_view url);

// The service domain itself or any subdomain of it, at any depth.
bool is_service_host(std::string_view host, std::string_view service_domain);

// A page whose host is a service host, whatever its scheme.
bool is_service_page(std::string_view url, std::string_view service_domain);

// A service page over HTTPS: the only pages that may ask for camera,
// microphone or similar devices.
bool may_request_devices(std::string_view url, std::string_view service_domain);

// The domain and its subdomains, over HTTPS, as the web engine's user-script
// allow-list patterns: the pages that receive the command bridge and its key.
// What each page may do is the permission table's business; pages of other
// origins get no key at all.
std::vector<std::string> service_bridge_pages(std::string_view service_domain);

}  // namespace tamblin
