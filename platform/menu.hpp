// A menu bar as plain data; backends turn it into native menus.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tamblin::platform {

enum class PredefinedItem {
  About, Services, Hide, HideOthers, ShowAll, Quit,
  CloseWindow, Undo, Redo, Cut, Copy, Paste, SelectAll,
  Minimize, Maximize, Fullscreen, Separator,
  Find, FindNext, FindPrevious, Print, SpellChecking,
};

struct MenuItem;

struct Submenu {
  std::string text;
  std::vector<MenuItem> items;
};

struct OwnItem {
  std::string id;  // reported to the menu-event handler
  std::string text;
  // "CmdOrCtrl+N", "CmdOrCtrl+Shift+R", ...; empty for none
  std::string accelerator;
  bool enabled = true;
  // A check item when set: its mark shows this state until the shell changes it.
  std::optional<bool> checked;
};

struct MenuItem {
  enum class Kind { Own, Predefined, Sub };
  Kind kind = Kind::Own;
  OwnItem own{};
  PredefinedItem predefined{};
  std::optional<std::string> predefined_text;  // override of the stock label
  Submenu sub{};
};

struct MenuBar {
  std::vector<Submenu> menus;
};

}  // namespace tamblin::platform
