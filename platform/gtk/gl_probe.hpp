// Asks the display the toolkit is about to open which GL renderer it offers.
#pragma once
#include "platform/drawing_choice.hpp"

namespace tamblin::platform::gtk {

// What the display GTK will use (Wayland or X11, as GDK would pick) offers:
// on X11 whether the server renders directly (a few extension queries, no
// GL driver loaded); on Wayland the renderer string of a throwaway EGL
// context. Call before GTK initialises; leaves nothing open behind it.
DisplayGl probe_display_gl();

}  // namespace tamblin::platform::gtk
