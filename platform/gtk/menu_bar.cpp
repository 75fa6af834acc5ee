/*
 * Turns the app's menu description into a GMenu model and adds the actions behind its items to the
 * GtkApplication. One builder walks the submenus, cuts them into sections at separators and
 * numbers the app's own items; stock items get their name, text and key from a table. Activating
 * an own item passes its id to the menu-event handlers, while a stock item acts on the
 * application, the window in front or the "main" web view. Model and actions meet by name alone,
 * so an entry's "app." name has to match the action added for it.
 */
#include "platform/gtk/menu_bar.hpp"

#include <map>

#include "platform/gtk/about.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/printing.hpp"
#include "platform/gtk/translation.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/gtk/window.hpp"

namespace tamblin::platform::gtk {
namespace {

// The transparent comparator lets a string_view be looked up without making a string of it. "Plus"
// is listed besides "+" because '+' also separates the parts of an accelerator.
const std::map<std::string, std::string, std::less<>> kKeyNames = {
    {",", "comma"}, {".", "period"}, {"\\", "backslash"}, {"/", "slash"}, {"=", "equal"},
    {"-", "minus"}, {"+", "plus"},   {"Plus", "plus"},    {";", "semicolon"},
};

// A null action means the item gets no entry in this menu, a null accelerator that it has no key.
struct Predefined {
  const char* action;
  std::string text;
  const char* accelerator;
  // Shown beside the item, but no accelerator: the page has the key first
  // (page_first_keys.hpp says who acts on it after the page).
  bool page_first = false;
};

Predefined describe(PredefinedItem item, const std::string& app_name) {
  switch (item) {
    case PredefinedItem::About: return {"about", fill(_("About %s"), {{app_name}}), nullptr};
    case PredefinedItem::Quit: return {"quit", fill(_("Quit %s"), {{app_name}}), "<Primary>q"};
    case PredefinedItem::CloseWindow: return {"close-window", _("Close Window"), "<Primary>w"};
    // The editing keys are the focused field's own: the page's (its editor
    // may keep its own undo), else the engine's, else the find bar's. Taken
    // as accelerators they would also run ahead of keys typed just before
    // them that the page has not handled yet.
    case PredefinedItem::Undo: return {"undo", _("Undo"), "<Primary>z", true};
    case PredefinedItem::Redo: return {"redo", _("Redo"), "<Primary><Shift>z", true};
    case PredefinedItem::Cut: return {"cut", _("Cut"), "<Primary>x", true};
    case PredefinedItem::Copy: return {"copy", _("Copy"), "<Primary>c", true};
    case PredefinedItem::Paste: return {"paste", _("Paste"), "<Primary>v", true};
    case PredefinedItem::SelectAll: return {"select-all", _("Select All"), "<Primary>a", true};
    case PredefinedItem::Minimize: return {"minimize", _("Minimize"), "<Primary>m"};
    // TRANSLATORS: the window made as large as the screen allows, as GNOME's "Maximize".
    case PredefinedItem::Maximize: return {"maximize", _("Zoom"), nullptr};
    case PredefinedItem::Fullscreen: return {"fullscreen", _("Toggle Full Screen"), "F11"};
    case PredefinedItem::Find: return {"find", _("Find\u2026"), "<Primary>f", true};
    case PredefinedItem::FindNext: return {"find-next", _("Find Next"), "<Primary>g", true};
    case PredefinedItem::FindPrevious: return {"find-previous", _("Find Previous"), "<Primary><Shift>g", true};
    case PredefinedItem::Print: return {"print", _("Print\u2026"), "<Primary>p", true};
    case PredefinedItem::SpellChecking: return {"spell-checking", _("Check Spelling"), nullptr};
    // Services and hiding belong to macOS; nothing to do here.
    case PredefinedItem::Services:
    case PredefinedItem::Hide:
    case PredefinedItem::HideOthers:
    case PredefinedItem::ShowAll:
    case PredefinedItem::Separator: break;
  }
  return {nullptr, {}, nullptr};
}

GtkWindow* active_window(GtkApplication* application) { return gtk_application_get_active_window(application); }

// The window's own text fields (the find bar's entry) take the editing
// commands while they have the keyboard; the page takes them otherwise.
bool edit_in_focused_field(GtkWindow* window, const char* field_action) {
  // Focus inside an entry sits on its inner GtkText, hence the test for that type. With no window,
  // no focus or no such action on the field the result is false, and the command goes on to the
  // page.
  GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  return focus && GTK_IS_TEXT(focus) && gtk_widget_activate_action(focus, field_action, nullptr);
}

// Window and view are looked up at each activation, so a command reaches what is there at that
// moment. Either can be null, and the window commands, finding and printing then do nothing.
void run_predefined(GtkApp& app, GtkApplication* application, PredefinedItem item) {
  GtkWindow* window = active_window(application);
  auto* main_view = static_cast<GtkWebView*>(app.webview("main"));
  // Returning once the field has taken the command keeps one Paste from landing in both the find
  // bar and the page.
  auto editing = [&](const char* command, const char* field_action) {
    if (edit_in_focused_field(window, field_action)) return;
    if (WebView* view = app.webview("main"))
      webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(static_cast<GtkWebView*>(view)->widget()), command);
  };
  switch (item) {
    case PredefinedItem::About: show_about(window, app.context()); break;
    case PredefinedItem::Quit: g_application_quit(G_APPLICATION(application)); break;
    case PredefinedItem::CloseWindow: if (window) gtk_window_close(window); break;
    case PredefinedItem::Minimize: if (window) gtk_window_minimize(window); break;
    case PredefinedItem::Maximize:
      if (window) toggle_maximized(window);
      break;
    case PredefinedItem::Fullscreen:
      if (window) gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      break;
    case PredefinedItem::Undo: editing(WEBKIT_EDITING_COMMAND_UNDO, "text.undo"); break;
    case PredefinedItem::Redo: editing(WEBKIT_EDITING_COMMAND_REDO, "text.redo"); break;
    case PredefinedItem::Cut: editing(WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"); break;
    case PredefinedItem::Copy: editing(WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"); break;
    case PredefinedItem::Paste: editing(WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"); break;
    case PredefinedItem::SelectAll: editing(WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"); break;
    case PredefinedItem::Find: if (main_view) main_view->find_bar().open(); break;
    case PredefinedItem::FindNext: if (main_view) main_view->find_bar().next(); break;
    case PredefinedItem::FindPrevious: if (main_view) main_view->find_bar().previous(); break;
    case PredefinedItem::Print:
      if (main_view) print_page(WEBKIT_WEB_VIEW(main_view->widget()));
      break;
    default: break;
  }
}

class MenuBuilder {
 public:
  MenuBuilder(GtkApplication* application, GtkApp& app) : application_(application), app_(app) {}

  // Items collect in a section, which is appended to the menu at a separator or at the end; GTK
  // draws the divider between sections. Copy, Separator, Separator, Quit thus gives two sections,
  // [Copy] and [Quit], as the empty one between them is dropped.
  ObjectRef<GMenu> submenu(const Submenu& sub) {
    auto menu = ObjectRef<GMenu>::adopt(g_menu_new());
    auto section = ObjectRef<GMenu>::adopt(g_menu_new());
    for (const MenuItem& item : sub.items) {
      if (item.kind == MenuItem::Kind::Predefined && item.predefined == PredefinedItem::Separator) {
        close_section(menu.get(), section.get());
        section = ObjectRef<GMenu>::adopt(g_menu_new());
        continue;
      }
      add(section.get(), item);
    }
    close_section(menu.get(), section.get());
    return menu;
  }

 private:
  // Separators at either end, doubled ones, and sections whose items all lack an entry here leave
  // nothing to append; skipping them avoids a stray divider.
  static void close_section(GMenu* menu, GMenu* section) {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
  }

  void add(GMenu* section, const MenuItem& item) {
    switch (item.kind) {
      case MenuItem::Kind::Sub: {
        ObjectRef<GMenu> child = submenu(item.sub);
        g_menu_append_submenu(section, translated(item.sub.text).c_str(), G_MENU_MODEL(child.get()));
        break;
      }
      case MenuItem::Kind::Own: {
        // The name comes from the counter (menu-0, menu-1 and so on), so two items with the same
        // id still have separate actions.
        std::string action = "menu-" + std::to_string(next_++);
        // The builder is gone by the time an item is activated: capture the
        // application, which lives as long as the actions.
        add_action(action, item.own.enabled, [&app = app_, id = item.own.id] {
          for (const auto& handler : app.spec().menu_event_handlers) handler(app, id);
        }, item.own.checked);
        std::string accel = gtk_accelerator(item.own.accelerator);
        // Has to come before append(): the section's length now is the index the item is about to
        // get. With two items already there it records 2, and the new one lands at 2.
        app_.remember_menu_item(item.own.id, {ObjectRef<GMenu>::ref(section),
                                              g_menu_model_get_n_items(G_MENU_MODEL(section)), action, accel});
        append(section, translated(item.own.text), action, accel);
        break;
      }
      case MenuItem::Kind::Predefined: {
        Predefined p = describe(item.predefined, app_.context().product_name);
        if (!p.action) break;
        // The prefix keeps stock names apart from the numbered ones. A stock item listed twice
        // shares one name, and the second action added replaces the first in the application, so
        // both entries run it.
        std::string action = std::string("stock-") + p.action;
        if (item.predefined == PredefinedItem::SpellChecking)
          add_spelling_action(action);
        else
          add_action(action, true, [&app = app_, application = application_, which = item.predefined] {
            run_predefined(app, application, which);
          });
        std::string text = item.predefined_text ? translated(*item.predefined_text) : p.text;
        // Off, and why, where no dictionary could be found.
        if (item.predefined == PredefinedItem::SpellChecking && !app_.spelling_dictionary())
          text = fill(_("%s (no dictionary installed)"), {{text}});
        // A std::string must not be made from a null pointer, so a missing key is passed as empty,
        // which append() takes as none.
        append(section, text, action, p.accelerator ? p.accelerator : "", p.page_first);
        break;
      }
    }
  }

  void append(GMenu* section, const std::string& text, const std::string& action, const std::string& accel,
              bool page_first = false) {
    std::string detailed = "app." + action;
    auto entry = ObjectRef<GMenuItem>::adopt(g_menu_item_new(text.c_str(), detailed.c_str()));
    if (!accel.empty()) {
      // Shown next to the item; unless the page has the key first, the
      // accelerator itself works through the action.
      g_menu_item_set_attribute(entry.get(), "accel", "s", accel.c_str());
      if (!page_first) {
        const char* accels[] = {accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(application_, detailed.c_str(), accels);
      }
    }
    g_menu_append_item(section, entry.get());
  }

  // A check item: its state is the engine's, and a change is the user's choice.
  void add_spelling_action(const std::string& name) {
    auto action = ObjectRef<GSimpleAction>::adopt(
        g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(app_.spell_checking())));
    // A handler for "activate" takes the place of GSimpleAction's own toggling, so the state has
    // to be set here. The new value comes from the app's setting, not from the mark, so the mark
    // follows the setting.
    connect_signal<void(GSimpleAction*, GVariant*)>(action.get(), "activate", [&app = app_](GSimpleAction* self, GVariant*) {
      bool enabled = !app.spell_checking();
      app.choose_spell_checking(enabled);
      g_simple_action_set_state(self, g_variant_new_boolean(enabled));
    });
    g_simple_action_set_enabled(action.get(), app_.spelling_dictionary());
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
  }

  // An unset `checked` gives a plain action with no mark, while false gives a check item that is
  // off. `run` moves into the signal's closure, so what it captures by reference has to outlive
  // the action.
  template <typename Run>
  void add_action(const std::string& name, bool enabled, Run run, std::optional<bool> checked = std::nullopt) {
    // A check item's mark is its action's state; the shell sets it, so a
    // click only reports the item and leaves the mark to the answer.
    auto action = ObjectRef<GSimpleAction>::adopt(
        checked ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(*checked))
                : g_simple_action_new(name.c_str(), nullptr));
    g_simple_action_set_enabled(action.get(), enabled);
    connect_signal<void(GSimpleAction*, GVariant*)>(action.get(), "activate",
                                                    [run = std::move(run)](GSimpleAction*, GVariant*) { run(); });
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
  }

  GtkApplication* application_;
  GtkApp& app_;
  int next_ = 0;
};

}  // namespace

// Reads the parts from the left: one followed by '+' is a modifier, the last one is the key.
// "Alt+F5" gives "<Alt>F5"; an unknown modifier, as in "Foo+K", empties the whole result, and
// append() then shows no key.
std::string gtk_accelerator(std::string_view accelerator) {
  std::string out;
  while (!accelerator.empty()) {
    // Searching from index 1 lets a '+' at the start of a part be the key itself. "Ctrl++" splits
    // at index 4 into "Ctrl" and "+"; the second search finds nothing, and the result is
    // "<Primary>plus".
    auto plus = accelerator.find('+', 1);
    std::string_view part = accelerator.substr(0, plus);
    accelerator = plus == std::string_view::npos ? std::string_view{} : accelerator.substr(plus + 1);
    if (!accelerator.empty() || plus != std::string_view::npos) {
      if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Cmd" || part == "Ctrl") out += "<Primary>";
      else if (part == "Shift") out += "<Shift>";
      else if (part == "Alt" || part == "Option") out += "<Alt>";
      else return {};
      continue;
    }
    // The table comes before the single-character case, since "," is one character too and needs
    // its name. A longer name not in the table, such as "F5", is passed on unchecked, so it has to
    // be spelled as GTK spells it.
    if (auto it = kKeyNames.find(part); it != kKeyNames.end()) out += it->second;
    else if (part.size() == 1) out += static_cast<char>(g_ascii_tolower(part[0]));
    else out += part;
  }
  return out;
}

// A single builder for all menus keeps the numbering going from one to the next. A second build
// starts at menu-0 again, and its actions replace the earlier ones of the same name in the
// application.
ObjectRef<GMenu> build_menu_bar(GtkApplication* application, const MenuBar& menu, GtkApp& app) {
  MenuBuilder builder(application, app);
  auto bar = ObjectRef<GMenu>::adopt(g_menu_new());
  for (const Submenu& sub : menu.menus) {
    ObjectRef<GMenu> child = builder.submenu(sub);
    g_menu_append_submenu(bar.get(), translated(sub.text).c_str(), G_MENU_MODEL(child.get()));
  }
  return bar;
}

}  // namespace tamblin::platform::gtk
