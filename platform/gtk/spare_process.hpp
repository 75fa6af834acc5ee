// Ends the engine's spare web process as it starts (the why is in
// platform/spare_process.hpp). WebKit starts its spare in the main-loop turn
// in which it reports a page's load as finished, right after the view's
// handlers have run. That turn may last hundreds of milliseconds and also
// carry a navigation the new page asks for at once (a redirect or a form sent
// from its load handler), whose new process starts in the same turn. So only
// the first process that starts after a finished load is told it is the
// spare, and none once a navigation was asked for in that turn; the shell's
// module in the web process (web_process/) ends the spare unless a page comes
// to it.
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

  // Follows a web view's loads and navigations.
  void watch(WebKitWebView* view);
  // A web view reported its page's load as finished.
  void page_load_finished();
  // A web view was asked to navigate: a process that starts after this, in
  // the same turn, may be the one its new page needs.
  void navigation_asked();

 private:
  static void on_web_process_starting(WebKitWebContext* context, gpointer self);
  static gboolean on_turn_over(gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void until_turn_over();

  WebKitWebContext* context_ = nullptr;
  gulong starting_handler_ = 0;
  bool active_ = false;
  // The next process to start is taken for the spare.
  bool next_start_is_spare_ = false;
  // A navigation was asked for in this turn.
  bool navigation_in_turn_ = false;
  guint turn_over_source_ = 0;
};

// Reads the engine's version and sandbox switch and the user's override.
SpareProcessChoice choose_spare_process_for_engine();

}  // namespace tamblin::platform::gtk
