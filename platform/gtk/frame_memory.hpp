// Applies the frame-memory setting of platform/frame_memory.hpp to this
// process's allocator.
#pragma once

namespace tamblin::platform::gtk {

// For windows drawn with cairo: keeps freed frame-sized memory for the next
// frame, unless the user tuned the allocator. Call before GTK starts.
void keep_frame_memory_for_cpu_drawing();

}  // namespace tamblin::platform::gtk
