#include "platform/gtk/about.hpp"

#include "platform/gtk/app_icon.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr int kLogoSize = 128;

}  // namespace

void show_about(GtkWindow* parent, const Context& context) {
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, context.product_name.c_str());
  gtk_about_dialog_set_version(dialog, context.version.c_str());
  if (!context.website.empty()) gtk_about_dialog_set_website(dialog, context.website.c_str());
  // The installed icon by its theme name; where the theme has none (a copy
  // never added to the menu), the same drawing from the program itself.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(about));
  if (gtk_icon_theme_has_icon(theme, context.identifier.c_str()))
    gtk_about_dialog_set_logo_icon_name(dialog, context.identifier.c_str());
  else
    gtk_about_dialog_set_logo(dialog, GDK_PAINTABLE(app_icon_texture(kLogoSize).get()));
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  }
  gtk_window_set_hide_on_close(GTK_WINDOW(about), FALSE);
  gtk_window_present(GTK_WINDOW(about));
}

}  // namespace tamblin::platform::gtk
