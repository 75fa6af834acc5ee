/*
 * Maps two page commands onto WindowControls methods through one member pointer, so both share the
 * same failure check and the same answers.
 */
#include "platform/window_service.hpp"

#include "platform/scripts.hpp"

namespace tamblin::platform {

std::vector<std::string> WindowService::page_scripts() const { return {std::string(scripts::drag_region)}; }

bool WindowService::handle(AppHandle&, const CommandRequest& request, std::string_view command,
                           const nlohmann::json&, const Responder& respond) {
  bool (WindowControls::*act)(std::string_view) = nullptr;
  if (command == "start_dragging") act = &WindowControls::start_window_move;
  else if (command == "internal_toggle_maximize") act = &WindowControls::toggle_maximize;
  else return false;
  if (!(controls_.*act)(request.webview)) {
    respond.reject("window not found");
    // True although the action failed: the command is this service's and has had its answer. False
    // is kept for names it does not know, which stay unanswered.
    return true;
  }
  respond.resolve(nullptr);
  return true;
}

}  // namespace tamblin::platform
