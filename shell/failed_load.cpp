/*
 * Builds a page-load hook that remembers whether a service page has started loading and, until
 * then, answers a failed load by moving the window to the offline launcher.
 */
#include "shell/failed_load.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/scheme.hpp"
#include "shell/service_pages.hpp"

namespace tamblin {

platform::PageLoadHook make_failed_load_hook(std::string service_domain) {
  // Held through a shared pointer so that the const lambda can set it and copies of the hook see
  // one flag.
  auto service_shown = std::make_shared<bool>(false);
  return [service_shown, domain = std::move(service_domain)](platform::WebView& view,
                                                             const platform::PageLoadEvent& event) {
    using Kind = platform::PageLoadEvent::Kind;
    if (event.kind == Kind::Started) {
      if (is_service_page(event.url, domain)) *service_shown = true;
      return;
    }
    if (event.kind != Kind::Failed || *service_shown) return;
    std::string launcher = std::string(platform::kAssetOrigin) + std::string(kOfflineLauncherPath);
    // Replacing keeps the failed attempt out of the window's history.
    (void)view.evaluate_script("location.replace(" + nlohmann::json(launcher).dump() + ");");
  };
}

}  // namespace tamblin
