// Which way an update request goes out. A proxy environment variable, where
// one is set, decides (libcurl reads it itself). Otherwise the desktop's
// proxy resolver, handed in by the shell, is asked for each address, and its
// first answer that libcurl speaks is used: direct, HTTP or SOCKS.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::updater {

// The desktop's answer for one address, best first, in GIO's form:
// "direct://", "http://proxy:3128", "socks5://proxy:1080"; empty when it
// cannot tell.
using ProxyResolver = std::function<std::vector<std::string>(std::string_view url)>;

// Reads one environment variable; unset is no value.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// libcurl's CURLOPT_PROXY for a request: "" for a direct connection, a proxy
// URL, or no value to leave libcurl to its own (environment) handling.
std::optional<std::string> curl_proxy_for(std::string_view url, const ProxyResolver& resolver,
                                          const EnvironmentLookup& environment);

// The process's own environment.
std::optional<std::string> process_environment(const char* name);

}  // namespace tamblin::updater
