// The About panel, as desktop applications show theirs: the icon, the name,
// the version and the website.
#pragma once
#include <gtk/gtk.h>

#include "platform/context.hpp"

namespace tamblin::platform::gtk {

void show_about(GtkWindow* parent, const Context& context);

}  // namespace tamblin::platform::gtk
