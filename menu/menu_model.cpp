#include "menu/menu_model.hpp"

namespace tamblin::menu {
namespace {

using platform::MenuItem;
using platform::PredefinedItem;

MenuItem own(const char* id, const char* text, const char* accelerator = "") {
  MenuItem item;
  item.kind = MenuItem::Kind::Own;
  item.own = {.id = id, .text = text, .accelerator = accelerator, .enabled = true};
  return item;
}

MenuItem predefined(PredefinedItem which) {
  MenuItem item;
  item.kind = MenuItem::Kind::Predefined;
  item.predefined = which;
  return item;
}

MenuItem separator() { return predefined(PredefinedItem::Separator); }

}  // namespace

platform::MenuBar build_menu_bar() {
  MenuItem new_chat = own("new-chat", "New Chat", "CmdOrCtrl+N");
  MenuItem search = own("search", "Search Conversations", "CmdOrCtrl+K");
  MenuItem settings = own("settings", "Settings...", "CmdOrCtrl+,");
  MenuItem toggle_sidebar = own("toggle-sidebar", "Toggle Sidebar", "CmdOrCtrl+\\");
  MenuItem reload = own("reload", "Reload Tamblin", "CmdOrCtrl+R");
  MenuItem actual_size = own("actual-size", "Actual Size", "CmdOrCtrl+0");
  MenuItem zoom_in = own("zoom-in", "Zoom In", "CmdOrCtrl+=");
  MenuItem zoom_out = own("zoom-out", "Zoom Out", "CmdOrCtrl+-");
  MenuItem help = own("help", "Tamblin Help");
  MenuItem privacy = own("privacy", "Privacy");
  MenuItem status = own("status", "Service Status");

  return {.menus = {
              {"Tamblin",
               {predefined(PredefinedItem::About), separator(), settings, separator(),
                predefined(PredefinedItem::Services), separator(), predefined(PredefinedItem::Hide),
                predefined(PredefinedItem::HideOthers), separator(), predefined(PredefinedItem::Quit)}},
              {"File", {new_chat, separator(), predefined(PredefinedItem::CloseWindow)}},
              {"Edit",
               {predefined(PredefinedItem::Undo), predefined(PredefinedItem::Redo), separator(),
                predefined(PredefinedItem::Cut), predefined(PredefinedItem::Copy), predefined(PredefinedItem::Paste),
                predefined(PredefinedItem::SelectAll)}},
              {"View",
               {search, toggle_sidebar, separator(), reload, separator(), actual_size, zoom_in, zoom_out,
                separator(), predefined(PredefinedItem::Fullscreen)}},
              {"Window", {predefined(PredefinedItem::Minimize), predefined(PredefinedItem::CloseWindow)}},
              {"Help", {help, privacy, status}},
          }};
}

}  // namespace tamblin::menu
