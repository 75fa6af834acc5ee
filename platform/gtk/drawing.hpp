// Chooses how windows draw from the display's GL, before GTK starts, and
// reports what was applied.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>

#include "platform/drawing_choice.hpp"

namespace tamblin::platform::gtk {

// Probes the display (unless the user's override makes that moot), and for
// software GL sets GSK_RENDERER and keeps frame memory between frames. Must
// run before GTK initialises. web_process_modules is the folder of the
// shell's web process module (empty without one): only with it can the
// window's process be kept from loading GL drivers.
DrawingChoice choose_drawing_before_gtk(const std::filesystem::path& web_process_modules);

// The web view settings that follow the choice.
void apply_drawing(WebKitSettings* settings, const DrawingChoice& choice);

// When the choice departs from the toolkit's defaults, or the user chose,
// says once on standard error what the view's window really draws with.
void report_drawing_when_realized(WebKitWebView* view, const DrawingChoice& choice);

}  // namespace tamblin::platform::gtk
