#include "shell/window_navigation.hpp"

#include "base/ascii.hpp"
#include "base/packaged_origin.hpp"
#include "shell/service_pages.hpp"

namespace tamblin {
namespace {

using platform::NavigationRequest;
using platform::NavigationVerdict;

// The scheme in lower case; empty when the address has none.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  return ascii_lowered(url.substr(0, colon));
}

bool is_packaged_page(std::string_view url) {
  return scheme_of(url) == kPackagedScheme && url_host(url) == kPackagedHost;
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& navigation, std::string_view service_domain) {
  // Handing an address to the browser is for what the user asked for: a
  // page must not open browser tabs at will.
  const NavigationVerdict outside =
      navigation.user_gesture || navigation.by_shell ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
  const std::string scheme = scheme_of(navigation.target);
  if (scheme == kPackagedScheme) {
    // The launcher holds the shell's rights (and a key of its own): no page
    // and no server may bring it up, only the shell, or the launcher itself
    // moving within its own pages.
    if (navigation.redirect) return NavigationVerdict::Refuse;
    if (navigation.by_shell || is_packaged_page(navigation.committed)) return NavigationVerdict::Load;
    return NavigationVerdict::Refuse;
  }
  if (scheme == "http") return outside;
  if (scheme == "https") {
    // A link into the app leads to a page of the service; an open redirect
    // there must not take the window on to another site unseen.
    if (navigation.by_shell && navigation.redirect && !is_service_page(navigation.target, service_domain))
      return outside;
    return NavigationVerdict::Load;
  }
  // The rest (about:blank, a blob: download, schemes the engine cannot
  // show) stays with the engine's own rules.
  return NavigationVerdict::Load;
}

std::string foreign_host(std::string_view committed, std::string_view service_domain) {
  if (committed.empty() || is_packaged_page(committed)) return {};
  // A blob: document belongs to the origin inside its address.
  std::string_view page = committed;
  if (scheme_of(page) == "blob") page.remove_prefix(5);
  std::string host = url_host(page);
  if (host.empty()) return {};
  if (scheme_of(page) == "https" && is_service_host(host, service_domain)) return {};
  return host;
}

platform::WindowNavigation window_navigation(std::string service_domain, std::string home) {
  return {
      .decide = [service_domain](const platform::NavigationRequest& navigation) {
        return decide_navigation(navigation, service_domain);
      },
      .foreign_host = [service_domain](std::string_view committed) {
        return foreign_host(committed, service_domain);
      },
      .home = std::move(home),
  };
}

}  // namespace tamblin
