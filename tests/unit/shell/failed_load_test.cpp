/*
 * Feeds page load events to the hook from make_failed_load_hook and checks the scripts it runs in
 * a recording view. A failed load sends the view to the offline launcher until a page of the
 * service has started loading; from then on failures leave the page alone.
 */
#include "shell/failed_load.hpp"

#include <gtest/gtest.h>

#include "support/fake_app.hpp"

namespace tamblin {
namespace {

using fakes::RecordingView;
using Kind = platform::PageLoadEvent::Kind;

const std::string kToOfflineLauncher = R"(location.replace("shell://localhost/index.html#offline");)";

TEST(FailedLoadHook, ReturnsToTheOfflineLauncherUntilAServicePageWasShown) {
  struct Case {
    const char* name;
    std::vector<platform::PageLoadEvent> before;
    bool to_launcher;
  };
  const std::vector<Case> cases = {
      {"the workspace fails from the launcher", {{Kind::Started, "shell://localhost/index.html"}}, true},
      {"a look-alike host is no service page", {{Kind::Started, "https://evil-tamblin.app/"}}, true},
      {"a service page was shown", {{Kind::Started, "https://tamblin.app/chat?app=desktop"}}, false},
      {"a sign-in page of a subdomain was shown", {{Kind::Started, "https://auth.tamblin.app/login"}}, false},
      {"an earlier failure changes nothing", {{Kind::Failed, "https://tamblin.app/chat"}}, true},
  };
  for (const Case& c : cases) {
    // The hook remembers what was shown, so each case needs a fresh one.
    auto hook = make_failed_load_hook("tamblin.app");
    RecordingView view;
    for (const auto& event : c.before) hook(view, event);
    // Drops whatever the earlier events ran, so that only the reaction to the last failure is
    // compared.
    view.scripts.clear();
    hook(view, {Kind::Failed, "https://tamblin.app/chat?app=desktop"});
    EXPECT_EQ(view.scripts, c.to_launcher ? std::vector<std::string>{kToOfflineLauncher} : std::vector<std::string>{})
        << c.name;
  }
}

TEST(FailedLoadHook, LoadsThatSucceedDoNothing) {
  auto hook = make_failed_load_hook("tamblin.app");
  RecordingView view;
  hook(view, {Kind::Started, "shell://localhost/index.html"});
  hook(view, {Kind::Finished, "shell://localhost/index.html"});
  EXPECT_TRUE(view.scripts.empty());
}

}  // namespace
}  // namespace tamblin
