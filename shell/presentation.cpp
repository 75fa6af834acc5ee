#include "shell/presentation.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "permissions/page_url.hpp"

namespace tamblin {

std::expected<std::string, std::string> compose_presentation_script(std::string_view stylesheet,
                                                                    std::string_view bridge_script) {
  std::string literal;
  try {
    literal = nlohmann::json(stylesheet).dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  std::string script = "window.__TAMBLIN_DESKTOP_CSS__ = ";
  script.reserve(script.size() + literal.size() + 2 + bridge_script.size());
  script += literal;
  script += ";\n";
  script += bridge_script;
  return script;
}

std::string url_host(std::string_view url) {
  // The permission table's parser: both must agree on what a page's host is.
  auto parsed = permissions::parse_page_url(url);
  if (!parsed || !parsed->has_authority) return {};
  return ascii_lowered(parsed->host);
}

bool is_service_host(std::string_view host, std::string_view service_domain) {
  if (host.size() == service_domain.size()) return host == service_domain;
  if (host.size() < service_domain.size() + 1) return false;
  return host.ends_with(service_domain) && host[host.size() - service_domain.size() - 1] == '.';
}

platform::PageLoadHook make_presentation_hook(std::string script, std::string service_domain) {
  return [script = std::move(script), domain = std::move(service_domain)](platform::WebView& view,
                                                                          const platform::PageLoadEvent& event) {
    if (event.kind == platform::PageLoadEvent::Kind::Failed) return;  // the document did not change
    std::string host = url_host(event.url);
    if (host.empty() || !is_service_host(host, domain)) return;
    if (auto handed = view.evaluate_script(script); !handed)
      std::fprintf(stderr, "failed to install desktop presentation: %s\n", handed.error().c_str());
  };
}

}  // namespace tamblin
