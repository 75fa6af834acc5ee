// The shell's menu bar: its own items, whose activations go to the page, and
// the platform's predefined items, which act natively.
#pragma once
#include "menu/menu_table.hpp"
#include "platform/menu.hpp"

namespace tamblin::menu {

// The menu table as the platform's menu bar.
platform::MenuBar build_menu_bar();

}  // namespace tamblin::menu
