#include "menu/forwarding.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "menu/menu_table.hpp"

namespace tamblin::menu {

std::optional<std::string_view> menu_action(std::string_view id) {
  auto it = std::ranges::find(kOwnItemIds, id);
  if (it == kOwnItemIds.end()) return std::nullopt;
  return *it;
}

std::string forwarding_script(std::string_view action) {
  return "window.dispatchEvent(new CustomEvent('tamblin:native-menu', { detail: " + nlohmann::json(action).dump() +
         " }));";
}

void forward_menu_event(platform::AppHandle& app, std::string_view id) {
  platform::WebView* view = app.webview("main");
  if (!view) return;
  auto action = menu_action(id);
  if (!action) return;
  // Nothing waits for the page, and a script that cannot be handed over is
  // simply lost: the next activation tries again.
  auto handed = view->evaluate_script(forwarding_script(*action));
  // A page whose process has ended or does not answer cannot reload itself.
  if (!handed && *action == kReloadAction) view->reload_from_shell();
}

}  // namespace tamblin::menu
