#include "platform/window_service.hpp"

#include <gtest/gtest.h>

#include "platform/scripts.hpp"
#include "support/fake_app.hpp"

namespace tamblin::platform {
namespace {

// Windows hold only the view "main"; each call is noted.
class RecordingControls final : public WindowControls {
 public:
  bool start_window_move(std::string_view webview) override { return note("move", webview); }
  bool toggle_maximize(std::string_view webview) override { return note("maximize", webview); }
  std::vector<std::string> calls;

 private:
  // The result plays the part of "a window holds this view"; the call is noted before that is
  // known, so failed calls show up in the list too.
  bool note(const std::string& what, std::string_view webview) {
    calls.push_back(what + " " + std::string(webview));
    return webview == "main";
  }
};

TEST(WindowService, CommandsActOnTheWindowHoldingTheCallingView) {
  struct Case {
    const char* command;
    const char* webview;
    const char* call;  // nullptr: no primitive is asked
    std::optional<fakes::Answer> answer;
    // True also when the answer is an error: the service knew the command and replied. False goes
    // with no answer at all, which leaves the request open for the caller to deal with.
    bool handled;
  };
  const Case cases[] = {
      {"start_dragging", "main", "move main", fakes::Answer{true, nullptr}, true},
      {"internal_toggle_maximize", "main", "maximize main", fakes::Answer{true, nullptr}, true},
      {"start_dragging", "gone", "move gone", fakes::Answer{false, "window not found"}, true},
      {"internal_toggle_maximize", "gone", "maximize gone", fakes::Answer{false, "window not found"}, true},
      {"close", "main", nullptr, std::nullopt, false},
      {"", "main", nullptr, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.webview);
    RecordingControls controls;
    WindowService service(controls);
    fakes::FakeApp app;
    fakes::AnswerRecorder answers;
    CommandRequest request;
    // The service gets the full name in the request and the bare command as a separate argument.
    request.name = "plugin:window|" + std::string(c.command);
    request.webview = c.webview;
    EXPECT_EQ(service.handle(app, request, c.command, nlohmann::json::object(), answers.responder()), c.handled);
    EXPECT_EQ(controls.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    // Stops the test on a mismatch, so the answer below is read only when there is one.
    ASSERT_EQ(answers.answer.has_value(), c.answer.has_value());
    if (c.answer) {
      EXPECT_EQ(answers.answer->ok, c.answer->ok);
      EXPECT_EQ(answers.answer->value, c.answer->value);
    }
  }
}

TEST(WindowService, IsNamedWindowAndBringsTheDragRegionScript) {
  RecordingControls controls;
  WindowService service(controls);
  EXPECT_EQ(service.name(), "window");
  EXPECT_EQ(service.page_scripts(), std::vector<std::string>{std::string(scripts::drag_region)});
}

}  // namespace
}  // namespace tamblin::platform
