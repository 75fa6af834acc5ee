/*
 * Reduces locale names to dictionary names in one pass, keeping the first of each so that the
 * user's order of preference survives.
 */
#include "platform/spelling_languages.hpp"

#include <algorithm>

namespace tamblin::platform {

std::vector<std::string> spelling_language_candidates(const std::vector<std::string>& locale_names) {
  std::vector<std::string> languages;
  for (std::string name : locale_names) {
    // "sr_RS.UTF-8@latin" -> "sr_RS": dictionaries carry no encoding.
    name = name.substr(0, name.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" is dropped as well as "C".
    if (name.empty() || name == "C" || name == "POSIX") continue;
    if (std::ranges::find(languages, name) == languages.end()) languages.push_back(name);
  }
  return languages;
}

}  // namespace tamblin::platform
