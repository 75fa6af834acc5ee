// Ends the engine's spare web process as it starts (the why is in
// platform/spare_process.hpp). The shell follows its views' loads and
// navigations and the main-loop turns they fall in; SpareProcessMarker picks
// the process that is the spare, and the shell's module in the web process
// (web_process/) ends it unless a page comes to it.
#pragma once
#include <webkit/webkit.h>

#include <filesystem>
#include <string_view>

#include "platform/drawing_choice.hpp"
#include "platform/spare_process.hpp"

namespace tamblin::platform::gtk {

using PageProcessEnvironment = decltype(DrawingChoice::page_process_environment);

// Beside the executable: the folder of modules every web process loads.
inline constexpr std::string_view kWebProcessModulesFolder = "web-process";

// That folder, when it holds a module; empty otherwise.
std::filesystem::path web_process_modules();

class SpareProcessEnder {
 public:
  // Reports its choice on standard error; does nothing more when the choice
  // keeps the spare or folder (web_process_modules()) is empty. The module
  // also puts back, in every web process, the environment the window's
  // process changed for itself (page_environment), spare kept or not.
  SpareProcessEnder(WebKitWebContext* context, const std::filesystem::path& folder,
                    const SpareProcessChoice& choice, PageProcessEnvironment page_environment);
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
  PageProcessEnvironment page_environment_;
  SpareProcessMarker marker_;
  guint turn_over_source_ = 0;
};

// Reads the engine's version and sandbox switch and the user's override.
SpareProcessChoice choose_spare_process_for_engine();

}  // namespace tamblin::platform::gtk
