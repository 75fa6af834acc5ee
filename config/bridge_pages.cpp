#include "config/bridge_pages.hpp"

namespace tamblin::config {

std::vector<std::string> service_bridge_pages(std::string_view service_domain) {
  std::string domain(service_domain);
  return {"https://" + domain + "/*", "https://*." + domain + "/*"};
}

}  // namespace tamblin::config
