// The shell's texts in the user's language: the catalogue is found beside
// the program (its app folder or build folder) or under the installed
// prefix's share/locale. _() translates a literal where GTK code shows it;
// translated() does the same for a text that arrives as a value.
#pragma once
#include <libintl.h>

#include <string>
#include <string_view>

#include "base/message.hpp"

#ifndef _
#define _(text) ::gettext(text)
#endif

namespace tamblin::platform::gtk {

inline constexpr const char* kTextDomain = "tamblin";

// The user's locale and the shell's catalogue; before GTK starts, so that
// everything after, --help included, speaks the same language.
void start_translations();

std::string translated(std::string_view text);
std::string translated(const Message& message);
inline std::string translated(const std::string& text) { return translated(std::string_view(text)); }
inline std::string translated(const char* text) { return translated(std::string_view(text)); }

// A shortcut ("Ctrl+Alt+Space", "<Primary>q") as GTK labels it beside menu
// items in this language ("Strg+Alt+Leertaste"); the text as it is when GTK
// cannot read it.
std::string shortcut_label(std::string_view shortcut);

}  // namespace tamblin::platform::gtk
