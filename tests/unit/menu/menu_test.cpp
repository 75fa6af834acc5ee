#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "menu/forwarding.hpp"
#include "menu/menu_model.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "support/fake_app.hpp"

namespace tamblin::menu {
namespace {

using platform::MenuItem;
using fakes::FakeApp;
using FakeView = fakes::RecordingView;
using platform::PredefinedItem;

bool is_kebab_case(std::string_view id) {
  if (id.empty() || id.front() == '-' || id.back() == '-' || id.find("--") != std::string_view::npos) return false;
  return std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

TEST(MenuTable, OwnIdsAreUniqueActionNames) {
  std::set<std::string_view> seen;
  for (std::string_view id : kOwnItemIds) {
    EXPECT_TRUE(is_kebab_case(id)) << id;
    EXPECT_TRUE(seen.insert(id).second) << "two items share the id " << id;
  }
}

TEST(MenuTable, EveryOwnItemHasTextAndAnAcceleratorTheToolkitReads) {
  std::set<std::string_view> accelerators;
  for (const TableMenu& menu : kMenuTable) {
    for (const TableItem& item : menu.items) {
      if (!item.own()) continue;
      EXPECT_FALSE(item.text.empty()) << item.id;
      if (item.accelerator.empty()) continue;
      EXPECT_TRUE(accelerators.insert(item.accelerator).second) << "two items share " << item.accelerator;
      const std::string native = platform::gtk::gtk_accelerator(item.accelerator);
      guint key = 0;
      GdkModifierType modifiers{};
      EXPECT_TRUE(gtk_accelerator_parse(native.c_str(), &key, &modifiers)) << item.accelerator << " -> " << native;
      EXPECT_NE(key, 0u) << item.accelerator;
      EXPECT_TRUE(modifiers & GDK_CONTROL_MASK) << item.accelerator;
    }
  }
}

TEST(MenuTable, SeparatorsOnlyStandBetweenItems) {
  for (const TableMenu& menu : kMenuTable) {
    ASSERT_FALSE(menu.items.empty()) << menu.title;
    auto is_separator = [](const TableItem& item) { return !item.own() && item.predefined == PredefinedItem::Separator; };
    EXPECT_FALSE(is_separator(menu.items.front())) << menu.title;
    EXPECT_FALSE(is_separator(menu.items.back())) << menu.title;
    for (std::size_t i = 1; i < menu.items.size(); ++i)
      EXPECT_FALSE(is_separator(menu.items[i - 1]) && is_separator(menu.items[i])) << menu.title;
  }
}

TEST(MenuModel, BarIsTheTableItemForItem) {
  platform::MenuBar bar = build_menu_bar();
  ASSERT_EQ(bar.menus.size(), std::size(kMenuTable));
  for (std::size_t m = 0; m < bar.menus.size(); ++m) {
    const TableMenu& menu = kMenuTable[m];
    const platform::Submenu& built = bar.menus[m];
    EXPECT_EQ(built.text, menu.title);
    ASSERT_EQ(built.items.size(), menu.items.size()) << menu.title;
    for (std::size_t i = 0; i < built.items.size(); ++i) {
      const TableItem& entry = menu.items[i];
      const MenuItem& item = built.items[i];
      if (entry.own()) {
        ASSERT_EQ(item.kind, MenuItem::Kind::Own) << entry.id;
        EXPECT_EQ(item.own.id, entry.id);
        EXPECT_EQ(item.own.text, entry.text);
        EXPECT_EQ(item.own.accelerator, entry.accelerator);
        EXPECT_TRUE(item.own.enabled) << entry.id;
        EXPECT_EQ(item.own.checked, entry.check ? std::optional<bool>(false) : std::nullopt) << entry.id;
      } else {
        ASSERT_EQ(item.kind, MenuItem::Kind::Predefined) << menu.title << " " << i;
        EXPECT_EQ(item.predefined, entry.predefined) << menu.title << " " << i;
        EXPECT_FALSE(item.predefined_text) << menu.title << " " << i;
      }
    }
  }
}

TEST(MenuForwarding, EveryOwnIdIsItsOwnActionAndNothingElseIs) {
  for (std::string_view id : kOwnItemIds) EXPECT_EQ(menu_action(id), id);
  // The shell's own settings stay in the shell.
  for (std::string_view id : {"", "New-Chat", "new-chat ", "about", "quit", "zoom", "keep-running", "start-at-login"})
    EXPECT_EQ(menu_action(id), std::nullopt) << id;
}

TEST(MenuForwarding, ScriptRaisesThePageEventWithTheActionAsDetail) {
  EXPECT_EQ(forwarding_script("new-chat"),
            "window.dispatchEvent(new CustomEvent('tamblin:native-menu', { detail: \"new-chat\" }));");
}

TEST(MenuForwarding, DeliversEachActivationToTheMainWebViewOnly) {
  FakeApp app;
  FakeView view;
  forward_menu_event(app, "zoom-in");  // no main web view: nothing happens
  app.main = &view;
  for (int i = 0; i < 3; ++i) forward_menu_event(app, "zoom-in");
  forward_menu_event(app, "someone-elses-item");
  EXPECT_EQ(view.scripts, std::vector<std::string>(3, forwarding_script("zoom-in")));

  view.refuse = true;  // a script that cannot be handed over is dropped silently
  testing::internal::CaptureStderr();
  forward_menu_event(app, "zoom-in");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MenuForwarding, ReloadsFromTheShellOnlyWhenThePageCannotTakeIt) {
  struct {
    const char* id;
    bool page_refuses;
    int reloads_from_shell;
  } const cases[] = {
      {"reload", false, 0},  // the page reloads itself
      {"reload", true, 1},   // its process ended or does not answer
      {"zoom-in", true, 0},  // other actions are simply lost
      {"new-chat", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.page_refuses ? ", refused" : ""));
    FakeApp app;
    FakeView view;
    app.main = &view;
    view.refuse = c.page_refuses;
    forward_menu_event(app, c.id);
    EXPECT_EQ(view.scripts, std::vector<std::string>{forwarding_script(c.id)});
    EXPECT_EQ(view.reloads_from_shell, c.reloads_from_shell);
  }
}

}  // namespace
}  // namespace tamblin::menu
