#include "platform/gtk/spelling.hpp"

#include <string>
#include <vector>

#include "platform/spelling_languages.hpp"

namespace tamblin::platform::gtk {

void apply_spell_checking(WebKitWebContext* context, bool enabled) {
  webkit_web_context_set_spell_checking_enabled(context, enabled);
  if (!enabled) return;
  std::vector<std::string> locale;
  for (const char* const* name = g_get_language_names(); *name; ++name) locale.emplace_back(*name);
  std::vector<std::string> languages = spelling_language_candidates(locale);
  // Without a locale language the engine keeps its own default.
  if (languages.empty()) return;
  std::vector<const char*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // The engine keeps the languages it has a dictionary for (enchant's).
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace tamblin::platform::gtk
