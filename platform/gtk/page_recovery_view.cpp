/*
 * Connects a web view to the decisions in recovery_ and draws their outcome. The view's
 * termination, responsiveness and load-start signals, the check timer and the Wait and Reload
 * buttons each obtain a Step, and apply carries it out: it replaces the check timer, shows or
 * hides the recovery state, loads the page again and raises the notice. The notice has a timer of
 * its own, which starts once a load has finished. For both timers an id of zero means that none is
 * pending, and the callbacks and apply keep it so.
 */
#include "platform/gtk/page_recovery_view.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

// How long the notice stays above a reloaded page once it has loaded.
constexpr guint kNoticeSeconds = 8;

// The crash after the switch is also the fallback, so a reason not listed here counts as a crash.
PageEnd page_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return PageEnd::ExceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return PageEnd::EndedByShell;
    case WEBKIT_WEB_PROCESS_CRASHED: break;
  }
  return PageEnd::Crashed;
}

// The phrases complete the log lines that begin with "the page's web process", so they stay
// untranslated.
const char* in_words(PageEnd reason) {
  switch (reason) {
    case PageEnd::ExceededMemoryLimit: return "exceeded its memory limit";
    case PageEnd::EndedByShell: return "ended through the engine's API";
    case PageEnd::Crashed: break;
  }
  return "crashed";
}

// Makes an empty wrapping label whose text is set later. The width limit of 60 characters keeps
// long sentences in a readable column; a null css_class leaves the label in the plain style.
GtkWidget* label(const char* css_class) {
  GtkWidget* widget = gtk_label_new(nullptr);
  gtk_label_set_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(widget), 60);
  if (css_class) gtk_widget_add_css_class(widget, css_class);
  return widget;
}

}  // namespace

// The view is borrowed without a reference, and the destructor still disconnects from it, so it
// must outlive this object.
PageRecoveryView::PageRecoveryView(WebKitWebView* view, GtkWidget* covered,
                                   std::function<std::string()> reload_address,
                                   std::function<void(const std::string&)> load)
    : view_(view), reload_address_(std::move(reload_address)), load_(std::move(load)) {
  // Kept while this lives, so its timers never touch widgets a closed window
  // has let go of.
  overlay_ = GTK_WIDGET(g_object_ref_sink(gtk_overlay_new()));
  // The covered widget is the overlay's main child. The state and then the notice are stacked on
  // it in the order they are added, so the notice lies topmost.
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), covered);
  // The state covers the view rather than taking its place: a view taken off
  // screen is no longer watched for answers, and would count as answering.
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), build_state());
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), build_notice());
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

// The view's signals and both timers carry this object as a bare pointer, so they are detached
// before its memory goes. Giving up the overlay comes last, after nothing scheduled can reach its
// widgets.
PageRecoveryView::~PageRecoveryView() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (check_source_) g_source_remove(check_source_);
  if (notice_source_) g_source_remove(notice_source_);
  g_object_unref(overlay_);
}

GtkWidget* PageRecoveryView::build_state() {
  // An alert to screen readers, named by its title and described by its detail.
  state_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                   GTK_ACCESSIBLE_ROLE_ALERT, nullptr));
  // The theme's window background, opaque over the page.
  gtk_widget_add_css_class(state_, "background");
  // Hidden until show_screen needs it; the visibility also tells show_screen whether the state is
  // up.
  gtk_widget_set_visible(state_, FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  // The inner box claims all the space and is then centred in it, so its contents sit in the
  // middle of the covered area.
  gtk_widget_set_hexpand(box, TRUE);
  gtk_widget_set_vexpand(box, TRUE);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-warning-symbolic");
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 64);
  gtk_widget_add_css_class(icon, "dim-label");
  // The icon only repeats what the title says, so screen readers skip it.
  gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  gtk_box_append(GTK_BOX(box), icon);
  state_title_ = label("title-2");
  gtk_box_append(GTK_BOX(box), state_title_);
  state_detail_ = label(nullptr);
  gtk_box_append(GTK_BOX(box), state_detail_);
  // Each relation takes its own list of widgets ended by a null pointer, and -1 ends the whole
  // call.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(state_), GTK_ACCESSIBLE_RELATION_LABELLED_BY, state_title_, nullptr,
                                 GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, state_detail_, nullptr, -1);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(buttons, 12);
  wait_button_ = gtk_button_new_with_label(translated(kWaitLabel).c_str());
  reload_button_ = gtk_button_new_with_label(translated(kReloadLabel).c_str());
  gtk_widget_add_css_class(reload_button_, "suggested-action");
  // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. The
  // swapped connection passes this object as the first argument in place of the button.
  g_signal_connect_swapped(wait_button_, "clicked", G_CALLBACK(+[](PageRecoveryView* self) {
                             self->apply(self->recovery_.wait(PageRecovery::Clock::now()));
                           }),
                           this);
  g_signal_connect_swapped(reload_button_, "clicked", G_CALLBACK(+[](PageRecoveryView* self) { self->reload(); }),
                           this);
  gtk_box_append(GTK_BOX(buttons), wait_button_);
  gtk_box_append(GTK_BOX(buttons), reload_button_);
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_box_append(GTK_BOX(state_), box);
  return state_;
}

GtkWidget* PageRecoveryView::build_notice() {
  // GNOME's in-window notification: a small bar that slides down from the top.
  notice_ = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(notice_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice_, GTK_ALIGN_START);
  GtkWidget* bar = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing", 12,
                                           "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_widget_add_css_class(bar, "app-notification");
  notice_text_ = label(nullptr);
  gtk_box_append(GTK_BOX(bar), notice_text_);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_RELATION_LABELLED_BY, notice_text_, nullptr, -1);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_widget_add_css_class(close, "flat");
  gtk_widget_set_tooltip_text(close, _("Close"));
  gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Close"), -1);
  // Closing only folds the bar. A hide timer already running folds it once more, to no effect, and
  // a bar closed before the load finishes gets no timer, because on_load_changed looks at the
  // reveal state.
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](GtkRevealer* notice) {
                             gtk_revealer_set_reveal_child(notice, FALSE);
                           }),
                           notice_);
  gtk_box_append(GTK_BOX(bar), close);
  gtk_revealer_set_child(GTK_REVEALER(notice_), bar);
  // The page under the notice's empty corners stays clickable.
  gtk_widget_set_can_target(notice_, TRUE);
  return notice_;
}

void PageRecoveryView::reload() { apply(recovery_.reload()); }

// Carries out one decision, and the order matters. The old check goes first, so a step without
// check_at also cancels a pending one.
void PageRecoveryView::apply(const PageRecovery::Step& step) {
  if (check_source_) {
    g_source_remove(check_source_);
    check_source_ = 0;
  }
  if (step.check_at) {
    // Rounding up keeps the timer from firing before the deadline: 1500.2 ms left becomes 1501. A
    // deadline already past is raised to 0, since -5 cast to guint would become a wait of
    // 4294967291 ms.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*step.check_at - PageRecovery::Clock::now());
    check_source_ = g_timeout_add(static_cast<guint>(std::max<long long>(wait.count(), 0)), on_check_due, this);
  }
  show_screen(step.screen);
  if (step.reload) {
    // The address is asked for before the process is ended, so it reflects the view as it was
    // until then.
    std::string address = reload_address_();
    if (step.end_process_first) {
      std::fprintf(stderr, "tamblin: ending the page's web process, which does not answer\n");
      // The engine reports this ending through web-process-terminated as well, with the reason
      // page_end maps to EndedByShell, so on_terminated hands it to recovery_ like any other
      // ending.
      webkit_web_view_terminate_web_process(view_);
    }
    std::fprintf(stderr, "tamblin: loading %s again\n", address.c_str());
    load_(address);
  }
  // Raised after show_screen, which folds the notice whenever it puts up the state.
  if (step.notice) show_notice(*step.notice);
}

// Replaces the text of a notice still showing. The earlier notice's timer is cancelled, or with 3
// s left on it the new text would vanish after 3 s.
void PageRecoveryView::show_notice(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(notice_text_), translated(text).c_str());
  gtk_revealer_set_reveal_child(GTK_REVEALER(notice_), TRUE);
  // It stays until the page it speaks of has loaded, and a while after.
  if (notice_source_) g_source_remove(notice_source_);
  notice_source_ = 0;
}

void PageRecoveryView::show_screen(RecoveryScreen screen) {
  if (screen == RecoveryScreen::None) {
    // Focus returns to the page only if the state was really up; otherwise every step without a
    // screen would pull the keyboard away from wherever the user is typing.
    if (gtk_widget_get_visible(state_)) {
      gtk_widget_set_visible(state_, FALSE);
      gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
    return;
  }
  RecoveryTexts texts = recovery_texts(screen, recovery_.last_end_reason());
  gtk_label_set_text(GTK_LABEL(state_title_), translated(texts.title).c_str());
  gtk_label_set_text(GTK_LABEL(state_detail_), translated(texts.detail).c_str());
  // Waiting makes sense only while a process still exists that may answer again; after it has
  // ended, Reload alone is offered.
  gtk_widget_set_visible(wait_button_, screen == RecoveryScreen::NotResponding);
  gtk_revealer_set_reveal_child(GTK_REVEALER(notice_), FALSE);
  gtk_widget_set_visible(state_, TRUE);
  // The keyboard goes to the state, not to a page that cannot take it.
  gtk_widget_grab_focus(reload_button_);
}

// The cause is logged before apply runs, so it precedes apply's own line about loading again. A
// step that neither reloads nor shows the ended screen adds no line here.
void PageRecoveryView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* recovery = static_cast<PageRecoveryView*>(self);
  PageEnd end = page_end(reason);
  PageRecovery::Step step = recovery->recovery_.process_ended(end, PageRecovery::Clock::now());
  if (step.reload)
    std::fprintf(stderr, "tamblin: the page's web process %s\n", in_words(end));
  else if (step.screen == RecoveryScreen::Ended)
    std::fprintf(stderr, "tamblin: the page's web process %s again soon after a reload; showing the recovery state\n",
                 in_words(end));
  recovery->apply(step);
}

void PageRecoveryView::on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* recovery = static_cast<PageRecoveryView*>(self);
  bool responsive = webkit_web_view_get_is_web_process_responsive(view);
  std::fprintf(stderr, "tamblin: %s\n", responsive ? "the page answers again" : "the page stopped answering");
  recovery->apply(recovery->recovery_.responsiveness_changed(responsive, PageRecovery::Clock::now()));
}

// Only the start and the finish of a load matter here; redirects and commits pass by.
void PageRecoveryView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* recovery = static_cast<PageRecoveryView*>(self);
  if (event == WEBKIT_LOAD_STARTED) recovery->apply(recovery->recovery_.load_started());
  // The countdown starts once per notice, and only while the bar is out. With a load of 20 s the
  // notice folds 28 s after the load began, so a slow page does not use up its time.
  if (event == WEBKIT_LOAD_FINISHED && !recovery->notice_source_ &&
      gtk_revealer_get_reveal_child(GTK_REVEALER(recovery->notice_)))
    recovery->notice_source_ = g_timeout_add_seconds(kNoticeSeconds, on_notice_due, recovery);
}

gboolean PageRecoveryView::on_check_due(gpointer self) {
  auto* recovery = static_cast<PageRecoveryView*>(self);
  // Cleared before apply, which may store a new timer's id here; clearing it afterwards would lose
  // that id, and the destructor could not remove the timer.
  recovery->check_source_ = 0;
  PageRecovery::Step step = recovery->recovery_.unresponsive_deadline_passed(PageRecovery::Clock::now());
  // A step that still carries check_at only moves the check to a later time, so the message waits
  // until no further check is due.
  if (step.screen == RecoveryScreen::NotResponding && !step.check_at)
    std::fprintf(stderr, "tamblin: the page has not answered for %lld s; showing the recovery state\n",
                 static_cast<long long>(kUnresponsiveGrace.count()));
  recovery->apply(step);
  return G_SOURCE_REMOVE;
}

gboolean PageRecoveryView::on_notice_due(gpointer self) {
  auto* recovery = static_cast<PageRecoveryView*>(self);
  // The source ends with this return. Zero lets the next notice start its own countdown and keeps
  // the destructor from removing a source that is gone.
  recovery->notice_source_ = 0;
  gtk_revealer_set_reveal_child(GTK_REVEALER(recovery->notice_), FALSE);
  return G_SOURCE_REMOVE;
}

}  // namespace tamblin::platform::gtk
