// The platform's own "window" service: what page scripts may ask of the
// window that holds them. Its page script turns marked elements into handles
// that drag the window.
#pragma once
#include <string_view>

#include "platform/app.hpp"

namespace tamblin::platform {

// What a backend does to the window holding a web view. Each returns false
// when no window holds a view of that label.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  // Starts a move with the pointer where it is now; the press that asked for
  // it may still be held, which is what window managers expect.
  virtual bool start_window_move(std::string_view webview) = 0;
  virtual bool toggle_maximize(std::string_view webview) = 0;
};

class WindowService final : public Service {
 public:
  explicit WindowService(WindowControls& controls) : controls_(controls) {}
  std::string_view name() const override { return "window"; }
  std::vector<std::string> page_scripts() const override;
  bool handle(AppHandle& app, const CommandRequest& request, std::string_view command, const nlohmann::json& scope,
              const Responder& respond) override;

 private:
  WindowControls& controls_;
};

}  // namespace tamblin::platform
