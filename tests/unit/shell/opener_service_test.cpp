/*
 * Sends open_url requests to the opener service with a permission scope and checks both the answer
 * and what the fake app was asked to open. A request passes three stages that the cases tell
 * apart: its arguments must have the right types, the scope must allow the address, and the launch
 * itself must succeed. Commands with other names are declined by returning false.
 */
#include <gtest/gtest.h>

#include "shell/opener_service.hpp"
#include "support/fake_app.hpp"

namespace tamblin {
namespace {

using fakes::Answer;
using fakes::AnswerRecorder;
using fakes::FakeApp;

// An address must match an allow entry and no deny entry.
const nlohmann::json kServiceScope = {
    {"allow", {{{"url", "https://*"}}, {{"url", "mailto:*"}}, {{"url", "tel:*"}}}},
    {"deny", nlohmann::json::array()},
};

// Expects the command to be taken and answered before handle returns. The fallback answer avoids
// reading an empty optional when that expectation has failed.
Answer call(FakeApp& app, const nlohmann::json& args, const nlohmann::json& scope = kServiceScope) {
  OpenerService opener(true);
  AnswerRecorder recorder;
  platform::CommandRequest request;
  request.name = "plugin:opener|open_url";
  request.args = args;
  EXPECT_TRUE(opener.handle(app, request, "open_url", scope, recorder.responder()));
  EXPECT_TRUE(recorder.answer);
  return recorder.answer.value_or(Answer{false, "no answer"});
}

TEST(OpenerService, OpensWhatTheScopeAllowsAndRefusesTheRest) {
  struct Case {
    nlohmann::json args;
    bool opens;
    nlohmann::json answer;
  };
  // A null "with" counts as absent, while naming a program is refused even for an allowed address.
  // "HTTPS:" is refused because the scope pattern is matched with its letter case.
  const Case cases[] = {
      {{{"url", "https://status.tamblin.app"}, {"with", nullptr}}, true, nullptr},
      {{{"url", "mailto:help@tamblin.app"}}, true, nullptr},
      {{{"url", "tel:+15550100"}}, true, nullptr},
      {{{"url", "http://tamblin.app/"}}, false, "Not allowed to open url http://tamblin.app/"},
      {{{"url", "HTTPS://tamblin.app/"}}, false, "Not allowed to open url HTTPS://tamblin.app/"},
      {{{"url", "file:///etc/passwd"}}, false, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "https://tamblin.app/"}, {"with", "firefox"}},
       false,
       "Not allowed to open url https://tamblin.app/ with firefox"},
      {{{"with", nullptr}},
       false,
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {{{"url", 7}}, false, "invalid args `url` for command `open_url`: invalid type: expected a string"},
      {{{"url", "https://x/"}, {"with", false}},
       false,
       "invalid args `with` for command `open_url`: invalid type: expected a string or null"},
  };
  for (const Case& c : cases) {
    FakeApp app;
    Answer answer = call(app, c.args);
    EXPECT_EQ(answer.ok, c.opens) << c.args;
    EXPECT_EQ(answer.value, c.answer) << c.args;
    EXPECT_EQ(app.opened.size(), c.opens ? 1u : 0u) << c.args;
  }
}

TEST(OpenerService, DenyEntriesWinAndALauncherFailureIsReported) {
  FakeApp app;
  nlohmann::json scope = kServiceScope;
  scope["deny"] = {{{"url", "https://evil.example/*"}}};
  EXPECT_FALSE(call(app, {{"url", "https://evil.example/x"}}, scope).ok);
  EXPECT_TRUE(app.opened.empty());

  // The next address is within the scope, so the error can only come from the launch.
  app.fail_to_open = true;
  Answer answer = call(app, {{"url", "https://tamblin.app/pricing"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "No such file or directory");
}

TEST(OpenerService, OtherCommandsAreNotItsToAnswer) {
  FakeApp app;
  OpenerService opener(true);
  platform::CommandRequest request;
  for (const char* command : {"open_path", "reveal_item_in_dir", "Open_url"})
    EXPECT_FALSE(opener.handle(app, request, command, kServiceScope, platform::Responder([](bool, nlohmann::json) {})));
  // The constructor's flag decides whether the service adds its page script.
  EXPECT_EQ(OpenerService(true).page_scripts().size(), 1u);
  EXPECT_TRUE(OpenerService(false).page_scripts().empty());
}

}  // namespace
}  // namespace tamblin
