// The window's side of a page whose web process ends or stops answering (the
// decisions are platform/page_recovery.hpp's): it feeds the engine's reports
// to the decisions and draws what they answer with GTK's own widgets, a
// notice above the page and a recovery state in its place, so the window
// never depends on the page it recovers.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "platform/page_recovery.hpp"

namespace tamblin::platform::gtk {

class PageRecoveryView {
 public:
  // `covered` is what the notice and the state lie over: the view, or what
  // holds it. reload_address names the page to load again when it is asked
  // for, and load loads it as the shell's own load.
  PageRecoveryView(WebKitWebView* view, GtkWidget* covered, std::function<std::string()> reload_address,
                   std::function<void(const std::string&)> load);
  ~PageRecoveryView();
  PageRecoveryView(const PageRecoveryView&) = delete;
  PageRecoveryView& operator=(const PageRecoveryView&) = delete;

  // What the window holds: what it covers, with room for the notice and the
  // state.
  GtkWidget* widget() const { return overlay_; }
  bool page_answers() const { return recovery_.page_answers(); }
  // Reload chosen in the state or from the menu.
  void reload();

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_check_due(gpointer self);
  static gboolean on_notice_due(gpointer self);

  void apply(const PageRecovery::Step& step);
  void show_notice(const std::string& text);
  void show_screen(RecoveryScreen screen);
  GtkWidget* build_state();
  GtkWidget* build_notice();

  WebKitWebView* view_;
  std::function<std::string()> reload_address_;
  std::function<void(const std::string&)> load_;
  PageRecovery recovery_;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* state_ = nullptr;
  GtkWidget* state_title_ = nullptr;
  GtkWidget* state_detail_ = nullptr;
  GtkWidget* wait_button_ = nullptr;
  GtkWidget* reload_button_ = nullptr;
  GtkWidget* notice_ = nullptr;
  GtkWidget* notice_text_ = nullptr;
  guint check_source_ = 0;
  guint notice_source_ = 0;
};

}  // namespace tamblin::platform::gtk
