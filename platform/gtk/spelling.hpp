// Spell-checking in pages' text fields, in the user's languages (the locale
// list, most wanted first) for which a dictionary is installed, else in
// English.
#pragma once
#include <webkit/webkit.h>

namespace tamblin::platform::gtk {

// Whether a dictionary was found; without one, checking stays off.
bool apply_spell_checking(WebKitWebContext* context, bool enabled);

}  // namespace tamblin::platform::gtk
