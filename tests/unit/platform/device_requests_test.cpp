#include "platform/device_requests.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tamblin::platform {
namespace {

using enum DeviceKind;

const char* const kChat = "https://tamblin.app/chat";
const char* const kElsewhere = "https://elsewhere.example/page";

bool service_only(std::string_view url) { return url.starts_with("https://tamblin.app/"); }

TEST(DeviceRequests, AreJudgedByTheCommittedDocumentThatAsked) {
  // What the user answered before: the service allowed notifications and
  // refused the camera.
  std::map<std::pair<std::string, std::string>, bool> answers = {
      {{"https://tamblin.app", "notifications"}, true},
      {{"https://tamblin.app", "camera"}, false},
  };
  KeptAnswer kept = [&](const std::string& origin, std::string_view kind) -> std::optional<bool> {
    auto it = answers.find({origin, std::string(kind)});
    return it == answers.end() ? std::nullopt : std::optional<bool>(it->second);
  };
  struct Case {
    const char* what;
    std::vector<DeviceKind> kinds;
    DocumentState document;
    DeviceAnswer answer;
  };
  const Case cases[] = {
      // A script's read may come from a frame of another site.
      {"the service's clipboard", {Clipboard}, {kChat, false}, DeviceAnswer::Deny},
      {"the service's kept notifications", {Notifications}, {kChat, false}, DeviceAnswer::Allow},
      {"the service's first microphone", {Microphone}, {kChat, false}, DeviceAnswer::Ask},
      {"the service's kept refusal", {Camera}, {kChat, false}, DeviceAnswer::Deny},
      {"a refusal of one of two", {Microphone, Camera}, {kChat, false}, DeviceAnswer::Deny},
      {"the service's location", {Location}, {kChat, false}, DeviceAnswer::Deny},
      {"anything else", {Other}, {kChat, false}, DeviceAnswer::Deny},
      {"nothing asked", {}, {kChat, false}, DeviceAnswer::Deny},
      // A page of another site, even while the window loads the service: the
      // old document still runs until the new one commits.
      {"another site's clipboard", {Clipboard}, {kElsewhere, false}, DeviceAnswer::Deny},
      {"another site's notifications", {Notifications}, {kElsewhere, false}, DeviceAnswer::Deny},
      {"another site while the service loads", {Clipboard}, {kElsewhere, true}, DeviceAnswer::Deny},
      {"notifications while the service loads", {Notifications}, {kElsewhere, true}, DeviceAnswer::Deny},
      {"the service itself while a load is pending", {Notifications}, {kChat, true}, DeviceAnswer::Deny},
      {"nothing committed", {Clipboard}, {"", false}, DeviceAnswer::Deny},
      {"a page without a host", {Clipboard}, {"about:blank", false}, DeviceAnswer::Deny},
  };
  for (const Case& c : cases) {
    DeviceDecision decision = decide_device_request(c.kinds, c.document, service_only, kept);
    EXPECT_EQ(decision.answer, c.answer) << c.what;
  }
}

TEST(DeviceRequests, NameTheHostOfTheRequestingDocument) {
  DeviceDecision decision = decide_device_request({Microphone}, {"https://Talk.Tamblin.app:8443/chat?x", false},
                                                  [](std::string_view) { return true; }, nullptr);
  EXPECT_EQ(decision, (DeviceDecision{DeviceAnswer::Ask, "https://talk.tamblin.app:8443", "talk.tamblin.app"}));
  EXPECT_EQ(english(device_question(decision.host, {Microphone})), "talk.tamblin.app wants to use your microphone.");
  EXPECT_EQ(english(device_question("tamblin.app", {Microphone, Camera})),
            "tamblin.app wants to use your microphone and camera.");
  EXPECT_EQ(english(device_question("tamblin.app", {Notifications})), "tamblin.app wants to show notifications.");
}

TEST(DeviceRequests, OriginsDropUserInfoAndFoldCase) {
  struct Case {
    const char* url;
    const char* origin;
  };
  const Case cases[] = {
      {"https://tamblin.app/chat", "https://tamblin.app"},
      {"HTTPS://TAMBLIN.APP", "https://tamblin.app"},
      {"https://user:secret@tamblin.app/", "https://tamblin.app"},
      {"https://tamblin.app@elsewhere.example/", "https://elsewhere.example"},
      {"https://[::1]:8443/x", "https://[::1]:8443"},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"https:///nohost", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(page_origin(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace tamblin::platform
