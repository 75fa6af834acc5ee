#include "updater/settings.hpp"

#include "updater/url.hpp"

namespace tamblin::updater {

namespace {

std::expected<bool, std::string> read_flag(const nlohmann::json& entry, const char* name) {
  const auto it = entry.find(name);
  if (it == entry.end()) return false;
  if (!it->is_boolean()) return std::unexpected(std::string("invalid type for `") + name + "`: expected a boolean");
  return it->get<bool>();
}

std::expected<std::vector<std::string>, std::string> read_endpoints(const nlohmann::json& entry, bool allow_insecure) {
  std::vector<std::string> endpoints;
  const auto it = entry.find("endpoints");
  if (it == entry.end()) return endpoints;
  if (!it->is_array()) return std::unexpected("invalid type for `endpoints`: expected an array of URLs");
  for (const auto& item : *it) {
    if (!item.is_string()) return std::unexpected("invalid type for `endpoints`: expected an array of URLs");
    auto url = parse_absolute_url(item.get_ref<const std::string&>());
    if (!url) return std::unexpected(url.error());
    if (!allow_insecure && url->scheme != "https") return std::unexpected(std::string(kInsecureEndpointMessage));
    endpoints.push_back(std::move(url->text));
  }
  return endpoints;
}

}  // namespace

std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::unexpected("invalid type for the updater settings: expected an object");
  UpdaterSettings settings;

  auto insecure = read_flag(entry, "dangerousInsecureTransportProtocol");
  if (!insecure) return std::unexpected(insecure.error());
  auto invalid_certs = read_flag(entry, "dangerousAcceptInvalidCerts");
  if (!invalid_certs) return std::unexpected(invalid_certs.error());
  auto invalid_hostnames = read_flag(entry, "dangerousAcceptInvalidHostnames");
  if (!invalid_hostnames) return std::unexpected(invalid_hostnames.error());
  settings.dangerous_insecure_transport_protocol = *insecure;
  settings.dangerous_accept_invalid_certs = *invalid_certs;
  settings.dangerous_accept_invalid_hostnames = *invalid_hostnames;

  auto endpoints = read_endpoints(entry, settings.dangerous_insecure_transport_protocol);
  if (!endpoints) return std::unexpected(endpoints.error());
  settings.endpoints = std::move(*endpoints);

  const auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end()) return std::unexpected("missing field `pubkey` in the updater settings");
  if (!pubkey->is_string()) return std::unexpected("invalid type for `pubkey`: expected a string");
  settings.pubkey = pubkey->get<std::string>();

  if (const auto windows = entry.find("windows"); windows != entry.end()) {
    if (!windows->is_object()) return std::unexpected("invalid type for `windows`: expected an object");
    settings.windows = *windows;
  }
  return settings;
}

}  // namespace tamblin::updater
