// Which languages to check spelling in: the user's locale list (most wanted
// first, as GLib gives it: "de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"),
// as dictionary names, without encodings, modifiers, repeats or the C locale.
#pragma once
#include <string>
#include <vector>

namespace tamblin::platform {

std::vector<std::string> spelling_language_candidates(const std::vector<std::string>& locale_names);

}  // namespace tamblin::platform
