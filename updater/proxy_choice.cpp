#include "updater/proxy_choice.hpp"

#include <cstdlib>

namespace tamblin::updater {
namespace {

// The variables libcurl itself reads for a request (it ignores HTTP_PROXY
// in capitals, but a user who set only that means a proxy all the same).
constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                                           "HTTP_PROXY",  "all_proxy",   "ALL_PROXY"};

// GIO's schemes as libcurl spells them; SOCKS 5 lets the proxy resolve
// names, as the web view does. Nothing for a scheme libcurl cannot use.
std::optional<std::string> curl_form(std::string_view proxy) {
  if (proxy == "direct://") return std::string();
  auto colon = proxy.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = proxy.substr(0, colon);
  std::string_view rest = proxy.substr(colon);
  if (rest.size() <= 3) return std::nullopt;
  if (scheme == "http" || scheme == "https") return std::string(proxy);
  if (scheme == "socks" || scheme == "socks5") return "socks5h" + std::string(rest);
  if (scheme == "socks4a" || scheme == "socks4") return std::string(proxy);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> curl_proxy_for(std::string_view url, const ProxyResolver& resolver,
                                          const EnvironmentLookup& environment) {
  for (const char* name : kProxyVariables) {
    std::optional<std::string> value = environment ? environment(name) : std::nullopt;
    if (value && !value->empty()) return std::nullopt;
  }
  if (!resolver) return std::nullopt;
  for (const std::string& proxy : resolver(url))
    if (auto form = curl_form(proxy)) return form;
  return std::nullopt;
}

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace tamblin::updater
