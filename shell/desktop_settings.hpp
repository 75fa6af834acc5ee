// The few settings the user changes from the menus (the quick-ask shortcut,
// keeping Tamblin running without its window, starting at login,
// spell-checking): one record,
// read once at start and written whole whenever the user changes one of them.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin {

inline constexpr std::string_view kDefaultQuickAskShortcut = "Ctrl+Alt+Space";

struct DesktopSettings {
  // "Ctrl+Alt+Space"; empty turns the shortcut off.
  std::string quick_ask_shortcut{kDefaultQuickAskShortcut};
  bool keep_running = false;
  bool start_at_login = false;
  bool spell_checking = true;

  bool operator==(const DesktopSettings&) const = default;
};

struct LoadedSettings {
  DesktopSettings settings;
  // One line for each thing that made the reader fall back to a default;
  // empty for a sound file or none at all.
  std::vector<std::string> problems;
};

// $XDG_CONFIG_HOME/<identifier>/settings.json; XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config. Empty when neither gives a folder.
std::filesystem::path desktop_settings_path(std::string_view identifier, const char* xdg_config_home,
                                            const char* home);

// Never fails: a missing file gives the defaults quietly; a file that is not
// this user's own regular file, is writable by others, is too large or is not
// a JSON object gives the defaults and a problem; a field of the wrong type
// gives that field's default and a problem. The file itself is left as found.
LoadedSettings read_desktop_settings(const std::filesystem::path& file);

// Writes the whole record through a temporary file in the same folder and one
// rename, so the file is always either the old record or the new one. The
// folder is made (0700) when missing; the file is 0600.
std::expected<void, std::string> write_desktop_settings(const std::filesystem::path& file,
                                                        const DesktopSettings& settings);

// Whether a shortcut text names modifiers and one key ("Ctrl+Alt+Space",
// "Super+K"): at least one of Ctrl, Alt, Shift, Super, then a key name of
// letters and digits.
bool is_valid_shortcut(std::string_view shortcut);

}  // namespace tamblin
