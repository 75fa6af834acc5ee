/*
 * Puts navigations the engine is about to make to the app's rule and carries out the answer,
 * working out on the way who started them. The engine asks about an address first, in on_decide,
 * and reports the main frame's load start later, in on_load_changed. Starters of permitted
 * navigations are therefore noted by address in between; the load start picks out its own, and
 * redirect steps during that load are judged by it.
 */
#include "platform/gtk/navigation_guard.hpp"

#include <chrono>
#include <cstdio>

#include "platform/gtk/gtk_app.hpp"

namespace tamblin::platform::gtk {
namespace {

// Enough for the frames of a busy page between two loads of the main frame.
constexpr std::size_t kLetThroughKept = 64;

}  // namespace

NavigationGuard::NavigationGuard(WebKitWebView* view, GtkApp& app, const DocumentState& document)
    : view_(view),
      app_(app),
      document_(document),
      refused_line_("tamblin: a navigation the window may not take was refused", std::chrono::seconds(1)) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

// The handlers hold a raw pointer to this guard, so they have to go before it does.
NavigationGuard::~NavigationGuard() { g_signal_handlers_disconnect_by_data(view_, this); }

// Matched by exact text, one address at a time: a second call before the engine asks replaces the
// first.
void NavigationGuard::expect_shell_load(std::string address) { shell_load_ = std::move(address); }

// With no rule set, everything loads.
NavigationVerdict NavigationGuard::judge(const std::string& target, bool redirect, const Start& start) const {
  const auto& decide = app_.spec().navigation.decide;
  if (!decide) return NavigationVerdict::Load;
  return decide({.target = target,
                 .committed = document_.committed_url,
                 .by_shell = start.by_shell,
                 .redirect = redirect,
                 .user_gesture = start.user_gesture});
}

gboolean NavigationGuard::on_decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* self = static_cast<NavigationGuard*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  const bool redirect = webkit_navigation_action_is_redirect(action);
  Start start{.by_shell = false, .user_gesture = static_cast<bool>(webkit_navigation_action_is_user_gesture(action))};
  if (redirect) {
    // The engine asks about a redirect step before it reports the redirect,
    // and does not say which frame it is for: while the main frame's load
    // is under way, its steps carry on that load (a frame of the document
    // it replaces being redirected just then is judged the same way).
    if (self->main_load_pending_) start = self->main_load_;
  } else if (!self->shell_load_.empty() && target == self->shell_load_) {
    start.by_shell = true;
    // Used up by the first match, so a later navigation of the page to the same address is not
    // taken for the shell's.
    self->shell_load_.clear();
  }
  const NavigationVerdict verdict = self->judge(target, redirect, start);
  if (verdict == NavigationVerdict::Load) {
    if (!redirect) {
      // With 64 addresses noted, the next one empties the map and is then its sole entry.
      if (self->let_through_.size() >= kLetThroughKept) self->let_through_.clear();
      self->let_through_[target] = start;
    }
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (redirect && self->main_load_pending_ && self->main_load_given_up_) self->main_load_given_up_();
  self->carry_out(verdict, target);
  return TRUE;
}

void NavigationGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<NavigationGuard*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  if (event == WEBKIT_LOAD_STARTED) {
    auto found = self->let_through_.find(address);
    // An address that was not noted counts as started neither by the shell nor by a user gesture.
    self->main_load_ = found == self->let_through_.end() ? Start{} : found->second;
    self->main_load_pending_ = true;
    self->let_through_.clear();
  } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    // A failed load also ends with FINISHED, so the flag does not stay set after an error.
    self->main_load_pending_ = false;
  }
}

void NavigationGuard::carry_out(NavigationVerdict verdict, const std::string& target) {
  if (verdict == NavigationVerdict::OpenOutside) {
    if (auto opened = app_.open_url(target); !opened)
      std::fprintf(stderr, "tamblin: could not hand an address to the system: %s\n", opened.error().c_str());
    return;
  }
  // Verdicts other than OpenOutside end here as refusals. The limiter may return no line, so a
  // page that keeps retrying does not flood stderr.
  if (auto line = refused_line_.occur(RateLimitedLine::Clock::now())) std::fprintf(stderr, "%s\n", line->c_str());
}

}  // namespace tamblin::platform::gtk
