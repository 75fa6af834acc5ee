// The window's first page and a prepared page behind it (see
// platform/prepared_page.hpp): the prepared view lies under the first one,
// covered, loading its address once the first page has committed its own
// first document. When the first page moves to that address, the first view
// goes and the prepared one is uncovered.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/prepared_page.hpp"

namespace tamblin::platform::gtk {

class GtkWebView;

class PreparedPageView {
 public:
  // Called when the prepared view takes the first one's place: the window's
  // owner takes the prepared view and hands back the first one, which goes
  // once the main loop is back.
  using Shown = std::function<std::unique_ptr<GtkWebView>(std::unique_ptr<GtkWebView> shown, GtkWebView& replaced)>;

  PreparedPageView(GtkWebView& first, std::unique_ptr<GtkWebView> prepared, std::string address, Shown shown);
  ~PreparedPageView();
  PreparedPageView(const PreparedPageView&) = delete;
  PreparedPageView& operator=(const PreparedPageView&) = delete;

  // The window's content: the overlay of both views.
  GtkWidget* content() const { return GTK_WIDGET(overlay_.get()); }

 private:
  static gboolean on_first_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self);
  static void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_prepared_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void show_prepared();
  void drop_prepared();
  void stop_watching();
  // Lets the first page's held move go on, or drops it.
  void settle_held_move(bool go);

  PreparedPage state_;
  GtkWebView* first_;  // null once replaced
  std::unique_ptr<GtkWebView> prepared_;
  Shown shown_;
  ObjectRef<GtkOverlay> overlay_;
  bool first_committed_ = false;
  // The first page's move while the prepared load is under way.
  ObjectRef<WebKitPolicyDecision> held_move_;
};

}  // namespace tamblin::platform::gtk
