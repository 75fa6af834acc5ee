/*
 * Validates endpoints in order and stops at the first bad one. The settings arrive by value, so
 * normalised text replaces the endpoints in this function's copy.
 */
#include "updater/settings.hpp"

#include "updater/url.hpp"

namespace tamblin::updater {

std::expected<UpdaterSettings, std::string> checked_updater_settings(UpdaterSettings settings) {
  for (std::string& endpoint : settings.endpoints) {
    auto url = parse_absolute_url(endpoint);
    if (!url) return std::unexpected(url.error());
    if (!settings.dangerous_insecure_transport_protocol && url->scheme != "https")
      return std::unexpected(std::string(kInsecureEndpointMessage));
    endpoint = std::move(url->text);
  }
  return settings;
}

}  // namespace tamblin::updater
