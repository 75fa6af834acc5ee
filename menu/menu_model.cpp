/*
 * Turns the constant menu table into the platform's menu bar, one submenu per table menu, with the
 * items in table order.
 */
#include "menu/menu_model.hpp"

namespace tamblin::menu {
namespace {

platform::MenuItem menu_item(const TableItem& entry) {
  platform::MenuItem item;
  if (entry.own()) {
    item.kind = platform::MenuItem::Kind::Own;
    // The table holds views, so the texts are copied into strings. A check item starts as false,
    // not as nullopt, which the other own items carry.
    item.own = {.id = std::string(entry.id),
                .text = std::string(entry.text),
                .accelerator = std::string(entry.accelerator),
                .enabled = true,
                .checked = entry.check ? std::optional<bool>(false) : std::nullopt};
  } else {
    item.kind = platform::MenuItem::Kind::Predefined;
    item.predefined = entry.predefined;
  }
  return item;
}

}  // namespace

platform::MenuBar build_menu_bar() {
  platform::MenuBar bar;
  for (const TableMenu& menu : kMenuTable) {
    platform::Submenu& submenu = bar.menus.emplace_back();
    submenu.text = std::string(menu.title);
    for (const TableItem& entry : menu.items) submenu.items.push_back(menu_item(entry));
  }
  return bar;
}

}  // namespace tamblin::menu
