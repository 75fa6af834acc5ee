// The shell's menu bar: its own items, whose activations go to the page, and
// the platform's predefined items, which act natively.
#pragma once
#include <array>
#include <string_view>

#include "platform/menu.hpp"

namespace tamblin::menu {

// The own items' ids, in the order they are created; each id is also the
// menu action the page receives.
inline constexpr std::array<std::string_view, 11> kOwnItemIds = {
    "new-chat", "search",      "settings", "toggle-sidebar", "reload", "actual-size",
    "zoom-in",  "zoom-out",    "help",     "privacy",        "status",
};

platform::MenuBar build_menu_bar();

}  // namespace tamblin::menu
