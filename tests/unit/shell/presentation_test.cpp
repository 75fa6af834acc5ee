/*
 * Covers both halves of the desktop presentation: composing a script that carries the stylesheet
 * as a string literal, and the hook that runs a script on service pages. The hook tests use a
 * recording view that either keeps the scripts or refuses them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/presentation.hpp"
#include "support/fake_app.hpp"

namespace tamblin {
namespace {

using fakes::RecordingView;

TEST(PresentationScript, AssignsTheStylesheetUnchangedThenRunsTheBridge) {
  // Mixes quotes, a backslash, a newline and control characters, which need escaping in a JSON
  // string, with non-ASCII text, which does not.
  const std::string stylesheet = "a::before { content: \"\\201C\"; }\nb { font: 'x' } /* \u00e9 \u2014 */\t\x01";
  auto script = compose_presentation_script(stylesheet, "bridge();\n");
  ASSERT_TRUE(script) << script.error();
  const std::string prefix = "window.__TAMBLIN_DESKTOP_CSS__ = ";
  ASSERT_TRUE(script->starts_with(prefix));
  const std::string suffix = ";\nbridge();\n";
  ASSERT_TRUE(script->ends_with(suffix));
  std::string literal = script->substr(prefix.size(), script->size() - prefix.size() - suffix.size());
  // Parsing the literal back compares the meaning, so the exact form of the escapes is left open.
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), stylesheet);
  // Non-ASCII text is copied, not escaped.
  EXPECT_NE(literal.find("\u00e9 \u2014"), std::string::npos);
}

TEST(PresentationScript, StylesheetThatIsNotUtf8CannotBeSerialised) {
  // The byte 0xff cannot occur in UTF-8.
  EXPECT_FALSE(compose_presentation_script("a { content: \"\xff\" }", ""));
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
  // Two entries for three service page events: Started and Finished each run the script, Failed
  // does not.
  EXPECT_EQ(view.scripts, (std::vector<std::string>{"presentation();", "presentation();"}));
}

TEST(PresentationHook, ReportsAScriptThatCouldNotBeHandedOver) {
  auto hook = make_presentation_hook("presentation();", "tamblin.app");
  RecordingView view;
  view.refuse = true;
  // Capturing has to begin before the hook runs, or its message would be missed.
  testing::internal::CaptureStderr();
  hook(view, {platform::PageLoadEvent::Kind::Started, "https://tamblin.app/chat"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to install desktop presentation: view is gone\n");
}

}  // namespace
}  // namespace tamblin
