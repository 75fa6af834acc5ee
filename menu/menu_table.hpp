// The shell's menu bar as one table: every menu, every item in its place.
// The own items' ids are also the actions the page receives; the page's
// action map reads them from here through a constant generated at build time.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "base/message.hpp"
#include "platform/menu.hpp"

namespace tamblin::menu {

// An own item when it has an id, else one the platform predefines.
struct TableItem {
  platform::PredefinedItem predefined = platform::PredefinedItem::Separator;
  std::string_view id;
  std::string_view text;
  std::string_view accelerator;  // "CmdOrCtrl+N"; empty for none
  bool check = false;            // a desktop setting the shell itself keeps

  constexpr bool own() const { return !id.empty(); }
  // Own items other than the shell's settings act in the page.
  constexpr bool forwarded() const { return own() && !check; }
};

struct TableMenu {
  std::string_view title;
  std::span<const TableItem> items;
};

// The one action the shell carries out itself when the page cannot take it.
inline constexpr std::string_view kReloadAction = "reload";

namespace table {

using enum platform::PredefinedItem;

constexpr TableItem own(std::string_view id, std::string_view text, std::string_view accelerator = {}) {
  return {.predefined = Separator, .id = id, .text = text, .accelerator = accelerator};
}
constexpr TableItem native(platform::PredefinedItem which) {
  return {.predefined = which, .id = {}, .text = {}, .accelerator = {}};
}
inline constexpr TableItem kSeparator = native(Separator);
constexpr TableItem check(std::string_view id, std::string_view text) {
  return {.predefined = Separator, .id = id, .text = text, .accelerator = {}, .check = true};
}

inline constexpr TableItem kApp[] = {
    native(About), kSeparator, own("settings", N_("Settings..."), "CmdOrCtrl+,"), kSeparator, native(Services),
    kSeparator,    native(Hide), native(HideOthers), kSeparator, native(Quit),
};
inline constexpr TableItem kFile[] = {own("new-chat", N_("New Chat"), "CmdOrCtrl+N"), kSeparator,
                                     native(Print),                                 kSeparator,
                                     native(CloseWindow)};
inline constexpr TableItem kEdit[] = {
    native(Undo), native(Redo), kSeparator, native(Cut), native(Copy), native(Paste), native(SelectAll),
    kSeparator, native(Find), native(FindNext), native(FindPrevious),
    kSeparator, native(SpellChecking),
};
inline constexpr TableItem kView[] = {
    own("search", N_("Search Conversations"), "CmdOrCtrl+K"),
    own("toggle-sidebar", N_("Toggle Sidebar"), "CmdOrCtrl+\\"),
    kSeparator,
    own(kReloadAction, N_("Reload Tamblin"), "CmdOrCtrl+R"),
    kSeparator,
    own("actual-size", N_("Actual Size"), "CmdOrCtrl+0"),
    own("zoom-in", N_("Zoom In"), "CmdOrCtrl+="),
    own("zoom-out", N_("Zoom Out"), "CmdOrCtrl+-"),
    kSeparator,
    native(Fullscreen),
};
inline constexpr TableItem kWindow[] = {
    native(Minimize), native(CloseWindow), kSeparator,
    own("quick-ask", N_("Quick Ask")),
    check("keep-running", N_("Keep Tamblin running when its window is closed")),
    check("start-at-login", N_("Start Tamblin at login")),
};
inline constexpr TableItem kHelp[] = {
    own("help", N_("Tamblin Help")),
    own("privacy", N_("Privacy")),
    own("status", N_("Service Status")),
};

}  // namespace table

inline constexpr TableMenu kMenuTable[] = {
    {"Tamblin", table::kApp}, {N_("File"), table::kFile}, {N_("Edit"), table::kEdit},
    {N_("View"), table::kView},   {N_("Window"), table::kWindow}, {N_("Help"), table::kHelp},
};

namespace table {

consteval std::size_t own_item_count() {
  std::size_t count = 0;
  for (const TableMenu& menu : kMenuTable)
    for (const TableItem& item : menu.items) count += item.forwarded() ? 1 : 0;
  return count;
}

}  // namespace table

// The ids of the own items that act in the page, in table order.
inline constexpr std::array<std::string_view, table::own_item_count()> kOwnItemIds = [] {
  std::array<std::string_view, table::own_item_count()> ids{};
  std::size_t next = 0;
  for (const TableMenu& menu : kMenuTable)
    for (const TableItem& item : menu.items)
      if (item.forwarded()) ids[next++] = item.id;
  return ids;
}();

}  // namespace tamblin::menu
