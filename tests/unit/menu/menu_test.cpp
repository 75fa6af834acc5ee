#include <gtest/gtest.h>

#include <vector>

#include "menu/forwarding.hpp"
#include "menu/menu_model.hpp"
#include "support/fake_app.hpp"

namespace tamblin::menu {
namespace {

using platform::MenuItem;
using fakes::FakeApp;
using FakeView = fakes::RecordingView;
using platform::PredefinedItem;

// One line per item: "own <id> <text> <accelerator>", "<predefined number>" or "---".
std::vector<std::string> describe(const platform::Submenu& menu) {
  std::vector<std::string> lines;
  for (const MenuItem& item : menu.items) {
    if (item.kind == MenuItem::Kind::Own)
      lines.push_back("own " + item.own.id + " " + item.own.text + " " + item.own.accelerator +
                      (item.own.enabled ? "" : " disabled"));
    else if (item.predefined == PredefinedItem::Separator)
      lines.push_back("---");
    else
      lines.push_back("predefined " + std::to_string(static_cast<int>(item.predefined)));
  }
  return lines;
}

std::string p(PredefinedItem item) { return "predefined " + std::to_string(static_cast<int>(item)); }

TEST(MenuModel, SixSubmenusWithTheirItemsInOrder) {
  platform::MenuBar bar = build_menu_bar();
  ASSERT_EQ(bar.menus.size(), 6u);
  using V = std::vector<std::string>;
  EXPECT_EQ(bar.menus[0].text, "Tamblin");
  EXPECT_EQ(describe(bar.menus[0]),
            (V{p(PredefinedItem::About), "---", "own settings Settings... CmdOrCtrl+,", "---",
               p(PredefinedItem::Services), "---", p(PredefinedItem::Hide), p(PredefinedItem::HideOthers), "---",
               p(PredefinedItem::Quit)}));
  EXPECT_EQ(bar.menus[1].text, "File");
  EXPECT_EQ(describe(bar.menus[1]), (V{"own new-chat New Chat CmdOrCtrl+N", "---", p(PredefinedItem::CloseWindow)}));
  EXPECT_EQ(bar.menus[2].text, "Edit");
  EXPECT_EQ(describe(bar.menus[2]),
            (V{p(PredefinedItem::Undo), p(PredefinedItem::Redo), "---", p(PredefinedItem::Cut),
               p(PredefinedItem::Copy), p(PredefinedItem::Paste), p(PredefinedItem::SelectAll)}));
  EXPECT_EQ(bar.menus[3].text, "View");
  EXPECT_EQ(describe(bar.menus[3]),
            (V{"own search Search Conversations CmdOrCtrl+K", "own toggle-sidebar Toggle Sidebar CmdOrCtrl+\\", "---",
               "own reload Reload Tamblin CmdOrCtrl+R", "---", "own actual-size Actual Size CmdOrCtrl+0",
               "own zoom-in Zoom In CmdOrCtrl+=", "own zoom-out Zoom Out CmdOrCtrl+-", "---",
               p(PredefinedItem::Fullscreen)}));
  EXPECT_EQ(bar.menus[4].text, "Window");
  EXPECT_EQ(describe(bar.menus[4]), (V{p(PredefinedItem::Minimize), p(PredefinedItem::CloseWindow)}));
  EXPECT_EQ(bar.menus[5].text, "Help");
  EXPECT_EQ(describe(bar.menus[5]),
            (V{"own help Tamblin Help ", "own privacy Privacy ", "own status Service Status "}));
}

TEST(MenuForwarding, EveryOwnIdIsItsOwnActionAndNothingElseIs) {
  for (std::string_view id : kOwnItemIds) EXPECT_EQ(menu_action(id), id);
  for (std::string_view id : {"", "New-Chat", "new-chat ", "about", "quit", "zoom"})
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
  forward_menu_event(app, "reload");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tamblin::menu
