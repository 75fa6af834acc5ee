#include "platform/gtk/spelling.hpp"

#include <string>
#include <vector>

#include "platform/spelling_languages.hpp"

namespace tamblin::platform::gtk {
namespace {

// English where the locale names no language with a dictionary (the C
// locale of a bare session, for one).
constexpr const char* kFallbackLanguage = "en_US";

// The engine keeps the languages it has a dictionary for (enchant's), and
// says which.
bool set_languages(WebKitWebContext* context, const std::vector<std::string>& languages) {
  std::vector<const char*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context);
  return loaded && *loaded;
}

}  // namespace

bool apply_spell_checking(WebKitWebContext* context, bool enabled) {
  std::vector<std::string> locale;
  for (const char* const* name = g_get_language_names(); *name; ++name) locale.emplace_back(*name);
  std::vector<std::string> languages = spelling_language_candidates(locale);
  bool dictionary = (!languages.empty() && set_languages(context, languages)) ||
                    set_languages(context, {kFallbackLanguage});
  if (!dictionary) g_debug("spelling: no dictionary for the locale's languages or %s", kFallbackLanguage);
  webkit_web_context_set_spell_checking_enabled(context, enabled && dictionary);
  return dictionary;
}

}  // namespace tamblin::platform::gtk
