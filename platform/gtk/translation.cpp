/*
 * Binds the shell's message catalogue to the user's locale and turns texts, messages with values
 * and shortcuts into what that user reads. start_translations comes first: until it has set the
 * locale and the text domain, gettext gives texts back untranslated. Shortcuts take another way,
 * through GTK's accelerator parser and its labels.
 */
#include "platform/gtk/translation.hpp"

#include <gtk/gtk.h>

#include <clocale>
#include <filesystem>
#include <vector>

namespace tamblin::platform::gtk {
namespace {

// The installed program lies in <prefix>/<libexecdir>/tamblin; its catalogue
// under <prefix>/<datadir>/locale (the build tells how to get there).
std::filesystem::path catalogue_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::filesystem::path beside = program.parent_path() / "locale";
  if (std::filesystem::is_directory(beside, error)) return beside;
  return (program.parent_path() / TAMBLIN_LOCALE_FROM_PROGRAM).lexically_normal();
}

}  // namespace

void start_translations() {
  // Adopts the locale from the environment; a C program starts in the "C" locale, where gettext
  // translates nothing.
  std::setlocale(LC_ALL, "");
  std::filesystem::path folder = catalogue_folder();
  if (!folder.empty()) bindtextdomain(kTextDomain, folder.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  textdomain(kTextDomain);
}

std::string translated(std::string_view text) {
  // gettext answers an empty text with the catalogue's header entry, which must not reach the
  // screen.
  if (text.empty()) return {};
  return ::gettext(std::string(text).c_str());
}

std::string translated(const Message& message) { return fill(translated(message.text), message.values); }

// Rewrites "Ctrl+Shift+Q" part by part to "<Control><Shift>q", the form GTK parses. A text that
// begins with '<' is taken to be in that form already, and an unknown modifier returns the
// shortcut unchanged.
std::string shortcut_label(std::string_view shortcut) {
  std::string accelerator;
  if (!shortcut.starts_with('<')) {
    std::string_view rest = shortcut;
    for (auto plus = rest.find('+'); plus != std::string_view::npos && plus + 1 < rest.size(); plus = rest.find('+')) {
      std::string_view part = rest.substr(0, plus);
      if (part == "Ctrl" || part == "CmdOrCtrl" || part == "Primary") accelerator += "<Control>";
      else if (part == "Alt") accelerator += "<Alt>";
      else if (part == "Shift") accelerator += "<Shift>";
      else if (part == "Super") accelerator += "<Super>";
      else return std::string(shortcut);
      rest.remove_prefix(plus + 1);
    }
    accelerator += rest.size() == 1 ? std::string(1, static_cast<char>(g_ascii_tolower(rest[0]))) : std::string(rest);
  } else {
    accelerator = shortcut;
  }
  guint key = 0;
  GdkModifierType modifiers{};
  // Key names as people write them ("Space") are X's in lower case ("space").
  if (!gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers) || !key) {
    g_autofree char* lower = g_ascii_strdown(accelerator.c_str(), -1);
    if (!gtk_accelerator_parse(lower, &key, &modifiers) || !key) return std::string(shortcut);
  }
  char* label = gtk_accelerator_get_label(key, modifiers);
  std::string out = label ? label : std::string(shortcut);
  g_free(label);
  return out;
}

}  // namespace tamblin::platform::gtk
