// The platform's own "window" service: what page scripts may ask of the
// window that holds them. Its page script turns marked elements into handles
// that drag the window.
#pragma once
#include "platform/app.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

class WindowService final : public Service {
 public:
  explicit WindowService(GtkApp& app) : app_(app) {}
  std::string_view name() const override { return "window"; }
  std::vector<std::string> page_scripts() const override;
  bool handle(AppHandle& app, const CommandRequest& request, std::string_view command, const nlohmann::json& scope,
              const Responder& respond) override;

 private:
  GtkApp& app_;
};

}  // namespace tamblin::platform::gtk
