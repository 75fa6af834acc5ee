/*
 * Builds a toolbar, hidden at first, whose two buttons run the callbacks given at construction;
 * show() later sets the host between them and whether the bar is seen.
 */
#include "platform/gtk/host_bar.hpp"

#include "platform/gtk/translation.hpp"
#include "platform/navigation.hpp"

namespace tamblin::platform::gtk {

HostBar::HostBar(std::function<void()> back, std::function<void()> open_outside)
    : back_(std::move(back)), open_outside_(std::move(open_outside)) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // A new widget's reference is floating; sinking it makes it ours to adopt, so the box survives
  // removal from its parent.
  box_ = ObjectRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(box)));
  gtk_widget_add_css_class(box, "toolbar");
  gtk_widget_set_margin_start(box, 6);
  gtk_widget_set_margin_end(box, 6);

  GtkWidget* back_button = gtk_button_new_with_label(translated(kBackToAppLabel).c_str());
  // The button keeps a bare pointer, so this object must stay in place while clicks can arrive.
  g_signal_connect_swapped(back_button, "clicked", G_CALLBACK(+[](HostBar* self) { self->back_(); }), this);
  gtk_box_append(GTK_BOX(box), back_button);

  // The host alone, as the address bar of an app window shows it: the part
  // a look-alike cannot fake.
  host_ = gtk_label_new(nullptr);
  // A host too long for the bar loses its start, so the domain at its end stays readable.
  gtk_label_set_ellipsize(GTK_LABEL(host_), PANGO_ELLIPSIZE_START);
  gtk_label_set_xalign(GTK_LABEL(host_), 0);
  gtk_label_set_selectable(GTK_LABEL(host_), TRUE);
  gtk_widget_set_hexpand(host_, TRUE);
  gtk_box_append(GTK_BOX(box), host_);

  GtkWidget* open_button = gtk_button_new_with_label(translated(kOpenInBrowserLabel).c_str());
  g_signal_connect_swapped(open_button, "clicked", G_CALLBACK(+[](HostBar* self) { self->open_outside_(); }), this);
  gtk_box_append(GTK_BOX(box), open_button);

  gtk_widget_set_visible(box, FALSE);
}

// An empty host hides the bar.
void HostBar::show(const std::string& host) {
  gtk_label_set_text(GTK_LABEL(host_), host.c_str());
  gtk_widget_set_visible(box_.get(), !host.empty());
}

}  // namespace tamblin::platform::gtk
