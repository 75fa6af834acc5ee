// The shell's rule on where the window may go, applied where the engine asks
// (its navigation policy decision, for the page's own navigations, its
// frames' and each redirect step, which the engine asks about before it goes
// on) and carried out: a refused navigation is ignored, and one meant for
// the browser is handed to the system.
#pragma once
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <string>

#include "platform/caller.hpp"
#include "platform/navigation.hpp"
#include "platform/rate_limited_line.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

class NavigationGuard {
 public:
  NavigationGuard(WebKitWebView* view, GtkApp& app, const DocumentState& document);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // The shell itself is about to load this address.
  void expect_shell_load(std::string address);
  // Told when a redirect step of the main frame's load under way is refused:
  // that load ends there, without committing.
  void on_main_load_given_up(std::function<void()> told) { main_load_given_up_ = std::move(told); }

 private:
  // Who started a navigation the rule let through.
  struct Start {
    bool by_shell = false;
    bool user_gesture = false;
  };

  static gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  NavigationVerdict judge(const std::string& target, bool redirect, const Start& start) const;
  // Hands the address to the browser, or writes why nothing happened.
  void carry_out(NavigationVerdict verdict, const std::string& target);

  WebKitWebView* view_;
  GtkApp& app_;
  const DocumentState& document_;
  std::string shell_load_;  // until the engine asks about it
  // Navigations let through since the main frame's last load began, by
  // address: the main frame's own is among them (the engine does not say
  // which frame a navigation is for).
  std::map<std::string, Start> let_through_;
  Start main_load_;  // the main frame's latest load
  bool main_load_pending_ = false;  // started, and neither committed nor ended
  RateLimitedLine refused_line_;
  std::function<void()> main_load_given_up_;
};

}  // namespace tamblin::platform::gtk
