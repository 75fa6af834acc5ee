// Stand-ins for the running application and its web view, for tests of code
// that talks to the platform without a display.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace tamblin::fakes {

// Keeps every script it is handed; refuses them all when asked to.
class RecordingView : public platform::WebView {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  std::string url() const override { return {}; }
  std::expected<void, std::string> evaluate_script(std::string_view script) override {
    scripts.emplace_back(script);
    if (refuse) return std::unexpected(std::string("view is gone"));
    return {};
  }
  void evaluate_script(std::string_view, EvalResult) override {}
  void reload_from_shell() override { ++reloads_from_shell; }

  std::vector<std::string> scripts;
  int reloads_from_shell = 0;
  bool refuse = false;

 private:
  std::string label_ = "main";
};

// Runs tasks and main-thread work at once, in the caller's thread; exits with
// status 42 on restart, so death tests can tell it apart.
class FakeApp : public platform::AppHandle {
 public:
  platform::WebView* webview(std::string_view label) override { return label == "main" ? main : nullptr; }
  void run_on_main_thread(std::function<void()> work) override { work(); }
  void spawn(std::function<void()> task) override {
    ++spawned;
    task();
  }
  void set_menu(const platform::MenuBar&) override {}
  [[noreturn]] void restart(const std::filesystem::path&) override { std::exit(42); }
  std::expected<void, std::string> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (fail_to_open) return std::unexpected(std::string("No such file or directory"));
    return {};
  }

  RecordingView* main = nullptr;
  int spawned = 0;
  std::vector<std::string> opened;
  bool fail_to_open = false;
};

// What a command answered, if it has answered.
struct Answer {
  bool ok;
  nlohmann::json value;
};

class AnswerRecorder {
 public:
  platform::Responder responder() {
    return platform::Responder([this](bool ok, nlohmann::json value) { answer = Answer{ok, std::move(value)}; });
  }
  std::optional<Answer> answer;
};

}  // namespace tamblin::fakes
