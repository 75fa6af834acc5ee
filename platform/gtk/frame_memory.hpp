// Applies the frame-memory setting of platform/frame_memory.hpp to this
// process's allocator, and gives the kept memory back once frames stop.
#pragma once
#include <gtk/gtk.h>

namespace tamblin::platform::gtk {

// For windows drawn with cairo: keeps freed frame-sized memory for the next
// frame, unless the user tuned the allocator. Call before GTK starts.
// Returns whether it did.
bool keep_frame_memory_for_cpu_drawing();

// A second after the window's last frame, the memory kept for the next one
// goes back to the system: a still window holds no spare frames.
void give_back_frame_memory_when_still(GtkWindow* window);

}  // namespace tamblin::platform::gtk
