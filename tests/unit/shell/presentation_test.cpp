#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/presentation.hpp"
#include "support/fake_app.hpp"

namespace tamblin {
namespace {

using fakes::RecordingView;

TEST(PresentationScript, AssignsTheStylesheetUnchangedThenRunsTheBridge) {
  const std::string stylesheet = "a::before { content: \"\\201C\"; }\nb { font: 'x' } /* \u00e9 \u2014 */\t\x01";
  auto script = compose_presentation_script(stylesheet, "bridge();\n");
  ASSERT_TRUE(script) << script.error();
  const std::string prefix = "window.__TAMBLIN_DESKTOP_CSS__ = ";
  ASSERT_TRUE(script->starts_with(prefix));
  const std::string suffix = ";\nbridge();\n";
  ASSERT_TRUE(script->ends_with(suffix));
  std::string literal = script->substr(prefix.size(), script->size() - prefix.size() - suffix.size());
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), stylesheet);
  // Non-ASCII text is copied, not escaped.
  EXPECT_NE(literal.find("\u00e9 \u2014"), std::string::npos);
}

TEST(PresentationScript, StylesheetThatIsNotUtf8CannotBeSerialised) {
  EXPECT_FALSE(compose_presentation_script("a { content: \"\xff\" }", ""));
}

TEST(ServiceHost, HostOfAPageDecidesWhetherItIsTheService) {
  struct Case {
    const char* url;
    bool service;
  };
  const Case cases[] = {
      {"https://tamblin.app/chat?app=desktop", true},
      {"https://deep.sub.tamblin.app/x", true},
      {"https://user:pw@tamblin.app:8443/x#y", true},
      {"https://TAMBLIN.APP/", true},
      {"http://tamblin.app/", true},  // the scheme is the bridge script's business
      {"https://xtamblin.app/", false},
      {"https://tamblin.app.example.com/", false},
      {"https://app/", false},
      {"shell://localhost/index.html", false},
      {"data:text/html,<p>tamblin.app</p>", false},
      {"about:blank", false},
      // Addresses without a host of their own name one inside.
      {"blob:https://tamblin.app/7d3c2a5e-0000-4000-8000-000000000000", false},
      {"data:,https://tamblin.app/", false},
      {"about:https://tamblin.app/", false},
      {"view-source:https://tamblin.app/", false},
      {"https://evil.example/https://tamblin.app/", false},
      // Not the web view's canonical form: no guess at how it would be repaired.
      {"https://tamblin.app\\x/", false},
      {"https://tam blin.app/", false},
      {"https://[::1]/tamblin.app", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_service_host(url_host(c.url), "tamblin.app"), c.service) << c.url;
  }
}

TEST(PresentationHook, EvaluatesOnEveryLoadEventOfServicePagesOnly) {
  auto hook = make_presentation_hook("presentation();", "tamblin.app");
  RecordingView view;
  using Kind = platform::PageLoadEvent::Kind;
  hook(view, {Kind::Started, "shell://localhost/index.html"});
  hook(view, {Kind::Finished, "https://evil-tamblin.app/"});
  hook(view, {Kind::Started, "blob:https://tamblin.app/x"});
  hook(view, {Kind::Finished, "data:text/html,https://tamblin.app/"});
  EXPECT_TRUE(view.scripts.empty());
  hook(view, {Kind::Started, "https://tamblin.app/chat"});
  hook(view, {Kind::Finished, "https://a.b.tamblin.app/login"});
  hook(view, {Kind::Failed, "https://tamblin.app/chat"});  // the document stayed as it was
  EXPECT_EQ(view.scripts, (std::vector<std::string>{"presentation();", "presentation();"}));
}

TEST(PresentationHook, ReportsAScriptThatCouldNotBeHandedOver) {
  auto hook = make_presentation_hook("presentation();", "tamblin.app");
  RecordingView view;
  view.refuse = true;
  testing::internal::CaptureStderr();
  hook(view, {platform::PageLoadEvent::Kind::Started, "https://tamblin.app/chat"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to install desktop presentation: view is gone\n");
}

}  // namespace
}  // namespace tamblin
