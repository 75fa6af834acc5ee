// Ends the engine's spare web process as it starts (the why is in
// platform/spare_process.hpp). WebKit starts its spare in the main-loop turn
// in which it reports a page's load as finished, right after the view's
// handlers have run. The shell marks that turn; a web process that starts
// inside it is told it is the spare, and the shell's module in the web
// process (web_process/) ends it unless a page comes to it.
#pragma once
#include <webkit/webkit.h>

#include <filesystem>
#include <string_view>

#include "platform/spare_process.hpp"

namespace tamblin::platform::gtk {

// Beside the executable: the folder of modules every web process loads.
inline constexpr std::string_view kWebProcessModulesFolder = "web-process";

class SpareProcessEnder {
 public:
  // Reports its choice on standard error; does nothing more when the choice
  // keeps the spare or the module is not beside the executable.
  SpareProcessEnder(WebKitWebContext* context, const SpareProcessChoice& choice);
  ~SpareProcessEnder();
  SpareProcessEnder(const SpareProcessEnder&) = delete;
  SpareProcessEnder& operator=(const SpareProcessEnder&) = delete;

  // A web view reported its page's load as finished.
  void page_load_finished();

 private:
  static void on_web_process_starting(WebKitWebContext* context, gpointer self);
  static gboolean on_turn_over(gpointer self);

  WebKitWebContext* context_ = nullptr;
  gulong starting_handler_ = 0;
  bool active_ = false;
  bool in_load_finished_turn_ = false;
  guint turn_over_source_ = 0;
};

// Reads the engine's version and sandbox switch and the user's override.
SpareProcessChoice choose_spare_process_for_engine();

}  // namespace tamblin::platform::gtk
