// The updater's settings, handed in by whoever builds the application and
// checked once at start-up. A rejected setting stops start-up.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "updater/network_limits.hpp"
#include "updater/proxy_choice.hpp"

namespace tamblin::updater {

// Windows installer options; no effect on the systems this program runs on.
struct WindowsInstallerOptions {
  std::string install_mode;  // "installMode"
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // absolute URLs in text form, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::optional<WindowsInstallerOptions> windows;
  NetworkLimits network;  // compiled in, never configured
  // The desktop's proxy answer for an address, asked when no proxy
  // environment variable is set; unset leaves libcurl to its own.
  ProxyResolver proxies;
};

inline constexpr std::string_view kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Parses every endpoint as an absolute URL (keeping its normalised text) and,
// unless dangerous_insecure_transport_protocol is set, requires "https".
std::expected<UpdaterSettings, std::string> checked_updater_settings(UpdaterSettings settings);

}  // namespace tamblin::updater
