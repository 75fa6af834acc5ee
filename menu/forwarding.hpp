// Own menu items act in the page: each activation becomes the page event
// "tamblin:native-menu" in the main web view, with the action as its detail.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace tamblin::menu {

// The action for a menu id; none for ids that are not the shell's own.
std::optional<std::string_view> menu_action(std::string_view id);

// window.dispatchEvent(new CustomEvent('tamblin:native-menu', { detail: "<action>" }));
std::string forwarding_script(std::string_view action);

// The menu-event handler: forwards to the main web view, and drops what
// cannot be delivered, except Reload, which the shell then does itself.
void forward_menu_event(platform::AppHandle& app, std::string_view id);

}  // namespace tamblin::menu
