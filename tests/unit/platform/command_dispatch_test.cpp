#include "platform/command_dispatch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_app.hpp"

namespace tamblin::platform {
namespace {

using nlohmann::json;

const std::string kPackagedKey = "packaged-key-1234567";
const std::string kServiceKey = "service-key-12345678";
const std::string kLauncher = "shell://localhost/index.html";
const std::string kServicePage = "https://tamblin.app/chat";
const std::string kDropped = "dropped a command message with a wrong invoke key";

// A service that knows a few commands and tells what reached it.
class RecordingService final : public Service {
 public:
  RecordingService(std::string name, std::set<std::string, std::less<>> commands, std::string tag = {})
      : name_(std::move(name)), commands_(std::move(commands)), tag_(std::move(tag)) {}
  std::string_view name() const override { return name_; }
  bool handle(AppHandle&, const CommandRequest& request, std::string_view command, const json& scope,
              const Responder& respond) override {
    if (!commands_.contains(command)) return false;
    requests.push_back(request);
    scopes.push_back(scope);
    respond.resolve({{"service", name_ + tag_}, {"command", command}});
    return true;
  }

  std::vector<CommandRequest> requests;
  std::vector<json> scopes;

 private:
  std::string name_;
  std::set<std::string, std::less<>> commands_;
  std::string tag_;
};

// A dispatcher over a recording service, an application handler that knows
// "app_ping", and an access check that grants everything unless told not to.
struct Harness {
  Harness() {
    spec.services = {recorder, std::make_shared<RecordingService>("dup", std::set<std::string, std::less<>>{"ping"}, "#1"),
                     std::make_shared<RecordingService>("dup", std::set<std::string, std::less<>>{"ping"}, "#2")};
    spec.command_handler = [this](AppHandle&, const CommandRequest& request, const Responder& respond) {
      if (request.name != "app_ping") return false;
      handled.push_back(request);
      respond.resolve({{"handled", request.name}});
      return true;
    };
    access = [this](const CommandRequest& request) {
      checked.push_back(request);
      return AccessDecision{.allowed = grant, .scope = {{"allow", {"granted"}}}};
    };
  }

  struct Outcome {
    bool held = false;
    int responders_made = 0;
    std::optional<fakes::Answer> answer;
  };

  Outcome post_text(std::string_view text, const DocumentState& document) {
    Outcome outcome;
    fakes::AnswerRecorder recorder_of_answer;
    MessageSource source{"window-label", "webview-label", document};
    Receipt receipt = dispatcher.receive(text, source, [&] {
      ++outcome.responders_made;
      return recorder_of_answer.responder();
    });
    outcome.held = receipt == Receipt::HoldUnanswered;
    outcome.answer = recorder_of_answer.answer;
    return outcome;
  }

  Outcome post(const json& message, const DocumentState& document = {kLauncher, false}) {
    return post_text(message.dump(), document);
  }

  std::shared_ptr<RecordingService> recorder =
      std::make_shared<RecordingService>("rec", std::set<std::string, std::less<>>{"ping"});
  fakes::FakeApp app;
  AppSpec spec;
  AccessCheck access;
  bool grant = true;
  InvokeKeys keys{kPackagedKey, kServiceKey};
  std::vector<std::string> diagnostics;
  std::vector<CommandRequest> checked;
  std::vector<CommandRequest> handled;
  CommandDispatcher dispatcher{app, spec, access, keys,
                               [this](const std::string& line) { diagnostics.push_back(line); }};
};

json message(json key, json cmd) { return {{"key", std::move(key)}, {"cmd", std::move(cmd)}, {"args", json::object()}}; }

std::string refused(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

TEST(CommandDispatch, OnlyAMessageWithThisLaunchsKeyFromItsKindOfDocumentIsHeard) {
  struct Case {
    const char* what;
    std::string text;
    DocumentState document;
    // Held: no responder is made and the reply stays pending. Otherwise the
    // rejection, or nullopt when the command reached its handler.
    bool held;
    std::optional<std::string> rejected;
  };
  const DocumentState launcher{kLauncher, false};
  const DocumentState service_page{kServicePage, false};
  const DocumentState loading{kLauncher, true};
  const DocumentState nothing_yet{"", false};
  const Case cases[] = {
      {"not JSON", "{\"key\":", launcher, true, {}},
      {"not an object", json::array({kPackagedKey, "app_ping"}).dump(), launcher, true, {}},
      {"no key", json{{"cmd", "app_ping"}}.dump(), launcher, true, {}},
      {"key that is not a string", message(5, "app_ping").dump(), launcher, true, {}},
      {"key of no launch", message("packaged-key-7654321", "app_ping").dump(), launcher, true, {}},
      {"key with the other key's prefix", message(kPackagedKey + "x", "app_ping").dump(), launcher, true, {}},
      {"launcher key from the launcher", message(kPackagedKey, "app_ping").dump(), launcher, false, std::nullopt},
      {"service key from a service page", message(kServiceKey, "app_ping").dump(), service_page, false,
       std::nullopt},
      // A message of the page that was there before the launcher committed.
      {"service key while the launcher is shown", message(kServiceKey, "app_ping").dump(), launcher, false,
       refused("app_ping")},
      {"launcher key while a service page is shown", message(kPackagedKey, "app_ping").dump(), service_page, false,
       refused("app_ping")},
      {"while a load is pending", message(kPackagedKey, "app_ping").dump(), loading, false,
       refused("app_ping")},
      {"before any document committed", message(kPackagedKey, "app_ping").dump(), nothing_yet, false,
       refused("app_ping")},
      {"a name that is a number", message(kPackagedKey, 7).dump(), launcher, false,
       "invalid command: the name must be a string"},
      {"no name", json{{"key", kPackagedKey}}.dump(), launcher, false, "invalid command: the name must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    Harness::Outcome outcome = h.post_text(c.text, c.document);
    EXPECT_EQ(outcome.held, c.held);
    if (c.held) {
      EXPECT_EQ(outcome.responders_made, 0);
      EXPECT_EQ(h.diagnostics, std::vector<std::string>{kDropped});
      EXPECT_TRUE(h.checked.empty());
      continue;
    }
    EXPECT_TRUE(h.diagnostics.empty());
    EXPECT_EQ(outcome.responders_made, 1);
    ASSERT_TRUE(outcome.answer);
    if (c.rejected) {
      EXPECT_FALSE(outcome.answer->ok);
      EXPECT_EQ(outcome.answer->value, *c.rejected);
      // Refused before the permission table is asked.
      EXPECT_TRUE(h.checked.empty());
      EXPECT_TRUE(h.handled.empty());
    } else {
      EXPECT_TRUE(outcome.answer->ok);
      EXPECT_EQ(outcome.answer->value, (json{{"handled", "app_ping"}}));
    }
  }
}

TEST(CommandDispatch, NamesReachTheirServiceOrTheApplicationsHandler) {
  struct Case {
    const char* name;
    bool ok;
    json value;
  };
  const Case cases[] = {
      {"app_ping", true, {{"handled", "app_ping"}}},
      {"app_unknown", false, "Command app_unknown not found"},
      {"plugin:rec|ping", true, {{"service", "rec"}, {"command", "ping"}}},
      {"plugin:rec|pong", false, "Command plugin:rec|pong not found"},
      {"plugin:rec", false, "Command plugin:rec not found"},
      {"plugin:rec|", false, "Command plugin:rec| not found"},
      {"plugin:missing|ping", false, "plugin missing not found"},
      {"plugin:|ping", false, "plugin  not found"},
      // A service registered first stands in for a later one of its name.
      {"plugin:dup|ping", true, {{"service", "dup#1"}, {"command", "ping"}}},
      // Only the exact prefix addresses a service.
      {"Plugin:rec|ping", false, "Command Plugin:rec|ping not found"},
      {"plugin-rec|ping", false, "Command plugin-rec|ping not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Harness::Outcome outcome = h.post(message(kPackagedKey, c.name));
    ASSERT_TRUE(outcome.answer);
    EXPECT_EQ(outcome.answer->ok, c.ok);
    EXPECT_EQ(outcome.answer->value, c.value);
  }
}

TEST(CommandDispatch, WithoutAGrantNothingRunsWhateverTheName) {
  for (const char* name : {"app_ping", "app_unknown", "plugin:rec|ping", "plugin:missing|ping"}) {
    SCOPED_TRACE(name);
    Harness h;
    h.grant = false;
    Harness::Outcome outcome = h.post(message(kPackagedKey, name));
    ASSERT_TRUE(outcome.answer);
    EXPECT_FALSE(outcome.answer->ok);
    EXPECT_EQ(outcome.answer->value, refused(name));
    EXPECT_TRUE(h.handled.empty());
    EXPECT_TRUE(h.recorder->requests.empty());
  }
}

TEST(CommandDispatch, WithoutAPermissionTableEverythingIsRefused) {
  Harness h;
  h.access = nullptr;
  Harness::Outcome outcome = h.post(message(kPackagedKey, "app_ping"));
  ASSERT_TRUE(outcome.answer);
  EXPECT_EQ(outcome.answer->value, refused("app_ping"));
  EXPECT_TRUE(h.handled.empty());
}

TEST(CommandDispatch, WithoutAnApplicationHandlerApplicationCommandsAreNotFound) {
  Harness h;
  h.spec.command_handler = nullptr;
  Harness::Outcome outcome = h.post(message(kPackagedKey, "app_ping"));
  ASSERT_TRUE(outcome.answer);
  EXPECT_EQ(outcome.answer->value, "Command app_ping not found");
}

TEST(CommandDispatch, TheRequestIsJudgedByTheCommittedDocumentNotByTheMessage) {
  Harness h;
  json posted = {{"key", kServiceKey},
                 {"cmd", "plugin:rec|ping"},
                 {"args", {{"to", "x"}}},
                 {"url", kLauncher},
                 {"window", "forged"},
                 {"webview", "forged"}};
  Harness::Outcome outcome = h.post(posted, {kServicePage, false});
  ASSERT_TRUE(outcome.answer);
  ASSERT_TRUE(outcome.answer->ok);
  ASSERT_EQ(h.checked.size(), 1u);
  ASSERT_EQ(h.recorder->requests.size(), 1u);
  for (const CommandRequest* request : {&h.checked[0], &h.recorder->requests[0]}) {
    EXPECT_EQ(request->name, "plugin:rec|ping");
    EXPECT_EQ(request->url, kServicePage);
    EXPECT_EQ(request->window, "window-label");
    EXPECT_EQ(request->webview, "webview-label");
    EXPECT_EQ(request->args, (json{{"to", "x"}}));
  }
  // The service gets the scope the table granted.
  EXPECT_EQ(h.recorder->scopes[0], (json{{"allow", {"granted"}}}));
}

TEST(CommandDispatch, ArgumentsThatAreNotAnObjectBecomeAnEmptyOne) {
  for (const json& args : {json(), json::array({1}), json("text"), json(3)}) {
    SCOPED_TRACE(args.dump());
    Harness h;
    json posted = message(kPackagedKey, "app_ping");
    posted["args"] = args;
    h.post(posted);
    ASSERT_EQ(h.handled.size(), 1u);
    EXPECT_EQ(h.handled[0].args, json::object());
  }
}

}  // namespace
}  // namespace tamblin::platform
