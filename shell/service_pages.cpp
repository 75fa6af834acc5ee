/*
 * Reads a page's host through the permission table's parser and tests it against the service
 * domain, with the device check adding the HTTPS condition on top.
 */
#include "shell/service_pages.hpp"

#include "base/ascii.hpp"
#include "permissions/page_url.hpp"

namespace tamblin {

std::string url_host(std::string_view url) {
  // The permission table's parser: both must agree on what a page's host is.
  auto parsed = permissions::parse_page_url(url);
  if (!parsed || !parsed->has_authority) return {};
  return ascii_lowered(parsed->host);
}

bool is_service_host(std::string_view host, std::string_view service_domain) {
  if (host.size() == service_domain.size()) return host == service_domain;
  // A subdomain needs room for at least the dot; this also keeps the index below from wrapping
  // around.
  if (host.size() < service_domain.size() + 1) return false;
  // With the domain example.org, a.example.org passes, but badexample.org fails because a "d"
  // stands where the dot must be.
  return host.ends_with(service_domain) && host[host.size() - service_domain.size() - 1] == '.';
}

bool is_service_page(std::string_view url, std::string_view service_domain) {
  std::string host = url_host(url);
  return !host.empty() && is_service_host(host, service_domain);
}

bool may_request_devices(std::string_view url, std::string_view service_domain) {
  return url.starts_with("https://") && is_service_page(url, service_domain);
}

std::vector<std::string> service_bridge_pages(std::string_view service_domain) {
  std::string domain(service_domain);
  return {"https://" + domain + "/*", "https://*." + domain + "/*"};
}

}  // namespace tamblin
