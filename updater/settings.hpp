// The updater's settings, read once from the configuration's "updater" entry
// when the updater service starts. A rejected setting stops start-up.
#pragma once
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "updater/network_limits.hpp"

namespace tamblin::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // absolute URLs in text form, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::optional<nlohmann::json> windows;  // Windows installer options; unused here
  NetworkLimits network;                  // compiled in, never read from the configuration
};

inline constexpr std::string_view kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& entry);

}  // namespace tamblin::updater
