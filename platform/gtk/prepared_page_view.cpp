#include "platform/gtk/prepared_page_view.hpp"

#include <utility>

#include "platform/gtk/web_view.hpp"

namespace tamblin::platform::gtk {
namespace {

// A view may not leave its overlay or be finalized inside one of its own
// signals: it goes once the main loop is back.
void release_later(GtkOverlay* overlay, std::unique_ptr<GtkWebView> view) {
  struct Leaving {
    ObjectRef<GtkOverlay> overlay;
    std::unique_ptr<GtkWebView> view;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* leaving = static_cast<Leaving*>(data);
        GtkWidget* content = leaving->view->content();
        if (gtk_overlay_get_child(leaving->overlay.get()) == content) {
          gtk_overlay_set_child(leaving->overlay.get(), nullptr);
        } else {
          gtk_overlay_remove_overlay(leaving->overlay.get(), content);
        }
        return G_SOURCE_REMOVE;
      },
      new Leaving{ObjectRef<GtkOverlay>::ref(overlay), std::move(view)},
      [](gpointer data) { delete static_cast<Leaving*>(data); });
}

WebKitWebView* web_view_of(const GtkWebView& view) { return WEBKIT_WEB_VIEW(view.widget()); }

}  // namespace

PreparedPageView::PreparedPageView(GtkWebView& first, std::unique_ptr<GtkWebView> prepared, std::string address,
                                   Shown shown)
    : state_(std::move(address)),
      first_(&first),
      prepared_(std::move(prepared)),
      shown_(std::move(shown)),
      overlay_(ObjectRef<GtkOverlay>::adopt(GTK_OVERLAY(g_object_ref_sink(gtk_overlay_new())))) {
  // The prepared page lies under the first one, which is opaque: drawn
  // there, it is painted and laid out by the time it is shown, so the move
  // costs no first paint (about 50 ms less to the chat on screen in the
  // start-up bench). It takes no input and no focus until then, and is only
  // drawn once the first page has loaded, so it can never show through
  // before the first page's own first paint.
  GtkWidget* below = prepared_->content();
  gtk_widget_set_visible(below, FALSE);
  gtk_widget_set_can_target(below, FALSE);
  gtk_widget_set_can_focus(below, FALSE);
  gtk_overlay_set_child(overlay_.get(), below);
  gtk_overlay_add_overlay(overlay_.get(), first_->content());
  gtk_overlay_set_measure_overlay(overlay_.get(), first_->content(), TRUE);
  prepared_->set_hidden_ahead(true);

  g_signal_connect(web_view_of(*first_), "decide-policy", G_CALLBACK(on_first_policy), this);
  g_signal_connect(web_view_of(*first_), "load-changed", G_CALLBACK(on_first_load_changed), this);
  g_signal_connect(web_view_of(*prepared_), "load-changed", G_CALLBACK(on_prepared_load_changed), this);
}

PreparedPageView::~PreparedPageView() {
  settle_held_move(false);
  stop_watching();
  if (prepared_) gtk_overlay_set_child(overlay_.get(), nullptr);
}

void PreparedPageView::stop_watching() {
  if (first_) g_signal_handlers_disconnect_by_data(web_view_of(*first_), this);
  if (prepared_) g_signal_handlers_disconnect_by_data(web_view_of(*prepared_), this);
}

gboolean PreparedPageView::on_first_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<PreparedPageView*>(data);
  // The first page's own first load is not a move.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->first_committed_) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (self->state_.on_move(target ? target : "")) {
    case PreparedPage::Move::Navigate:
      // The first page goes on its own; the prepared one will never be shown.
      self->settle_held_move(false);
      if (self->prepared_) self->drop_prepared();
      return FALSE;
    case PreparedPage::Move::Show:
      webkit_policy_decision_ignore(decision);
      self->show_prepared();
      return TRUE;
    case PreparedPage::Move::Wait:
      // The move is held, not re-made later: should the prepared load fail,
      // the first page's own navigation goes on as the page asked for it
      // (a replace stays a replace, out of the window's history).
      self->settle_held_move(false);
      self->held_move_ = ObjectRef<WebKitPolicyDecision>::ref(decision);
      return TRUE;
    case PreparedPage::Move::Nothing:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
  return FALSE;
}

void PreparedPageView::on_first_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PreparedPageView*>(data);
  if (event == WEBKIT_LOAD_FINISHED && self->first_committed_) {
    gtk_widget_set_visible(self->prepared_->content(), TRUE);
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED || self->first_committed_) return;
  self->first_committed_ = true;
  // Only now: a second web process starting beside the first page's would
  // slow that page's own start by about as much as it gains (measured by the
  // start-up bench), and the first page cannot move before this point.
  self->prepared_->load(self->state_.address());
}

void PreparedPageView::on_prepared_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PreparedPageView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (self->state_.on_committed() == PreparedPage::Move::Show) {
      self->settle_held_move(false);
      self->show_prepared();
    }
    return;
  }
  // A load that finishes without having committed has failed (the view's
  // own failure handler ends that signal's emission, so this is where a
  // failure shows).
  if (event != WEBKIT_LOAD_FINISHED || self->state_.load() != PreparedPage::Load::Pending) return;
  PreparedPage::Move move = self->state_.on_failed();
  self->drop_prepared();
  // A move that waited for this load now goes the ordinary way.
  self->settle_held_move(move == PreparedPage::Move::Navigate);
}

void PreparedPageView::settle_held_move(bool go) {
  ObjectRef<WebKitPolicyDecision> held = std::exchange(held_move_, {});
  if (!held) return;
  if (go) {
    webkit_policy_decision_use(held.get());
  } else {
    webkit_policy_decision_ignore(held.get());
  }
}

void PreparedPageView::show_prepared() {
  stop_watching();
  prepared_->set_hidden_ahead(false);
  GtkWidget* below = prepared_->content();
  gtk_widget_set_visible(below, TRUE);
  gtk_widget_set_can_target(below, TRUE);
  gtk_widget_set_can_focus(below, TRUE);
  gtk_widget_set_visible(first_->content(), FALSE);
  gtk_widget_grab_focus(prepared_->widget());
  GtkWebView& replaced = *std::exchange(first_, nullptr);
  release_later(overlay_.get(), shown_(std::move(prepared_), replaced));
}

void PreparedPageView::drop_prepared() {
  stop_watching();
  gtk_widget_set_visible(prepared_->content(), FALSE);
  release_later(overlay_.get(), std::move(prepared_));
}

}  // namespace tamblin::platform::gtk
