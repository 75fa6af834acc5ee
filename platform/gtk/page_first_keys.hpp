// Keys that a page may take for itself. They are no application
// accelerators (GTK would take those before the page saw them): the web view
// hands a key the page did not handle (no preventDefault) back to GTK, and
// only then does it reach the widget around the view and do the shell's work.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <vector>

namespace tamblin::platform::gtk {

struct PageFirstKey {
  const char* trigger;  // GTK's accelerator syntax: "<Control>f", "F3", "<Shift>F3"
  std::function<void()> run;
};

// Installs the keys on `around_view`, a container of the web view.
void add_page_first_keys(GtkWidget* around_view, std::vector<PageFirstKey> keys);

}  // namespace tamblin::platform::gtk
