#include "platform/gtk/find_bar.hpp"

#include <string>

#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// A button that shows only an icon: its name is said by screen readers and
// shown as its tooltip. The keyboard stays in the entry when it is clicked.
GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_add_css_class(button, "flat");
  gtk_widget_set_tooltip_text(button, name);
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view) : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  box_ = ObjectRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(box)));

  entry_ = gtk_search_entry_new();
  gtk_widget_set_size_request(entry_, 280, -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Find in page"), -1);
  count_ = gtk_label_new("");
  gtk_widget_add_css_class(count_, "dim-label");
  gtk_label_set_width_chars(GTK_LABEL(count_), 12);
  gtk_label_set_xalign(GTK_LABEL(count_), 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  // The entry is described by the count beside it ("3 of 12").
  gtk_accessible_update_relation(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, count_, nullptr, -1);
  GtkWidget* back = icon_button("go-up-symbolic", _("Find Previous"));
  GtkWidget* forward = icon_button("go-down-symbolic", _("Find Next"));
  GtkWidget* closing = icon_button("window-close-symbolic", _("Close Find Bar"));
  g_signal_connect_swapped(back, "clicked", G_CALLBACK(+[](FindBar* self) { self->previous(); }), this);
  g_signal_connect_swapped(forward, "clicked", G_CALLBACK(+[](FindBar* self) { self->next(); }), this);
  g_signal_connect_swapped(closing, "clicked", G_CALLBACK(+[](FindBar* self) { self->close(); }), this);
  gtk_box_append(GTK_BOX(row), entry_);
  gtk_box_append(GTK_BOX(row), back);
  gtk_box_append(GTK_BOX(row), forward);
  gtk_box_append(GTK_BOX(row), count_);
  gtk_box_append(GTK_BOX(row), closing);

  bar_ = gtk_search_bar_new();
  gtk_search_bar_set_child(GTK_SEARCH_BAR(bar_), row);
  // Not connected to the bar as its entry: the bar would empty it on
  // closing, and Find Next later takes up the last search, as browsers do.
  // The bar's own close button has no name a screen reader could say: the
  // row has one of its own.
  gtk_box_append(GTK_BOX(box), bar_);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));

  g_signal_connect(finder_, "found-text", G_CALLBACK(on_found), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(on_counted), this);
  g_signal_connect(bar_, "notify::search-mode-enabled", G_CALLBACK(on_search_mode), this);
  connect_signal<void(GtkSearchEntry*)>(entry_, "search-changed", [this](GtkSearchEntry*) { search_from_start(); });
  connect_signal<void(GtkSearchEntry*)>(entry_, "activate", [this](GtkSearchEntry*) { next(); });
  connect_signal<void(GtkSearchEntry*)>(entry_, "next-match", [this](GtkSearchEntry*) { next(); });
  connect_signal<void(GtkSearchEntry*)>(entry_, "previous-match", [this](GtkSearchEntry*) { previous(); });
  connect_signal<void(GtkSearchEntry*)>(entry_, "stop-search", [this](GtkSearchEntry*) { close(); });

  // Shift+Enter goes back, as in every browser's find bar; Escape closes.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect_signal<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      keys, "key-pressed", [this](GtkEventControllerKey*, guint key, guint, GdkModifierType state) -> gboolean {
        if (key == GDK_KEY_Escape) {
          close();
          return TRUE;
        }
        bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
        if (!enter || !(state & GDK_SHIFT_MASK)) return FALSE;
        previous();
        return TRUE;
      });
  gtk_widget_add_controller(entry_, keys);
}

FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(bar_, this);
}

void FindBar::open() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::close() { gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), FALSE); }

void FindBar::next() {
  if (!searched_) return open();
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
  if (!position_.matches()) return;
  ++steps_on_the_way_;
  position_.step_forward();
  show_count();
  webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
  if (!searched_) return open();
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
  if (!position_.matches()) return;
  ++steps_on_the_way_;
  position_.step_back();
  show_count();
  webkit_find_controller_search_previous(finder_);
}

void FindBar::search_from_start() {
  std::string text = gtk_editable_get_text(GTK_EDITABLE(entry_));
  if (text.empty()) {
    searched_ = false;
    position_.restart(0);
    webkit_find_controller_search_finish(finder_);
    show_count();
    return;
  }
  searched_ = true;
  webkit_find_controller_search(finder_, text.c_str(), kFindOptions, G_MAXUINT);
  webkit_find_controller_count_matches(finder_, text.c_str(), kFindOptions, G_MAXUINT);
}

void FindBar::show_count() { gtk_label_set_text(GTK_LABEL(count_), translated(position_.text(searched_)).c_str()); }

void FindBar::on_found(WebKitFindController*, guint matches, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  // A step was counted when it was asked for; a new search starts at one,
  // until the engine's count of every match comes in. The engine answers in
  // the order it was asked, so the answers to steps come first.
  if (bar->steps_on_the_way_ > 0) {
    --bar->steps_on_the_way_;
    return;
  }
  bar->position_.restart(matches);
  bar->show_count();
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (bar->steps_on_the_way_ > 0) --bar->steps_on_the_way_;
  bar->position_.restart(0);
  bar->show_count();
}

void FindBar::on_counted(WebKitFindController*, guint matches, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  bar->position_.recount(matches);
  bar->show_count();
}

void FindBar::on_search_mode(GObject*, GParamSpec*, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar->bar_))) return;
  // Closed: the highlights go and the page has the keyboard again.
  webkit_find_controller_search_finish(bar->finder_);
  gtk_widget_grab_focus(GTK_WIDGET(bar->view_));
}

}  // namespace tamblin::platform::gtk
