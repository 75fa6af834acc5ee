// The window's process changes a few variables for itself before the engine
// starts (see drawing.cpp); the pages' processes get them back as the user
// had them.
#pragma once
#include <glib.h>

namespace tamblin::platform::gtk {

// Sets each name to its value, or unsets it where the value is absent
// (entries of the start message's "{sms}" dictionary).
void restore_page_environment(GVariantIter* environment);

}  // namespace tamblin::platform::gtk
