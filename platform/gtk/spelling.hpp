// Spell-checking in pages' text fields, in the user's languages (the locale
// list, most wanted first) for which a dictionary is installed.
#pragma once
#include <webkit/webkit.h>

namespace tamblin::platform::gtk {

void apply_spell_checking(WebKitWebContext* context, bool enabled);

}  // namespace tamblin::platform::gtk
