/*
 * Finds, reads, checks and writes the user's settings record, a small JSON file. Reading starts
 * from a record holding the defaults; the file is vetted and parsed, and each field of the right
 * type is laid over its default, so a failure still leaves usable settings and adds a line to the
 * problems. Writing turns the whole record into text and replaces the file in one step. Nothing is
 * kept between calls, so the caller holds the current settings.
 */
#include "shell/desktop_settings.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"

namespace tamblin {
namespace {

// A record of four fields is a few hundred bytes; anything much larger is
// not ours.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The file's text, when it is safe to believe: a link planted in the folder
// is not followed, and a file another user could have written is not read.
// No text when there is no file, which is not a problem.
std::expected<std::optional<std::string>, std::string> read_own_file(const std::filesystem::path& file) {
  auto read = read_small_file(file, kMaxSettingsBytes);
  if (!read) return std::unexpected("cannot be read: " + read.error());
  // Comes before the owner and mode checks, which mean nothing when there is no file.
  if (read->state == SmallFile::State::missing) return std::nullopt;
  if (read->owner != ::geteuid()) return std::unexpected(std::string("belongs to another user"));
  if (read->mode & (S_IWGRP | S_IWOTH)) return std::unexpected(std::string("is writable by other users"));
  if (read->state == SmallFile::State::too_large) return std::unexpected(std::string("is larger than 64 KiB"));
  return std::move(read->bytes);
}

// Leaves the field alone when the key is absent or has another type, so it keeps the default it
// was built with. A T other than bool is expected to be a string.
template <typename T>
void take(const nlohmann::json& object, const char* key, T& field, std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end()) return;
  bool fits = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
  if (!fits) {
    problems.push_back(std::string("\"") + key + "\" has the wrong type; using its default");
    return;
  }
  field = it->get<T>();
}

}  // namespace

std::filesystem::path desktop_settings_path(std::string_view identifier, const char* xdg_config_home,
                                            const char* home) {
  std::filesystem::path base;
  // A relative or empty XDG_CONFIG_HOME is passed over: "conf" with a home of "/home/me" and the
  // identifier "app" gives /home/me/.config/app/settings.json.
  if (xdg_config_home && xdg_config_home[0] == '/') base = xdg_config_home;
  else if (home && home[0] == '/') base = std::filesystem::path(home) / ".config";
  else return {};
  return base / std::string(identifier) / "settings.json";
}

// Takes the text apart at each plus. "Ctrl+Alt+Space" yields two modifiers, then Space as the key;
// "Space" fails for want of a modifier, "Ctrl+" for its empty key, and "Ctrl+Shift" because a
// modifier cannot be the key. Names are case-sensitive, and a repeated modifier passes.
bool is_valid_shortcut(std::string_view shortcut) {
  bool modifier = false;
  while (true) {
    auto plus = shortcut.find('+');
    std::string_view part = shortcut.substr(0, plus);
    const bool modifier_name = part == "Ctrl" || part == "Alt" || part == "Shift" || part == "Super";
    if (plus == std::string_view::npos) {
      if (!modifier || modifier_name || part.empty() || part.size() > 32) return false;
      for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
      return true;
    }
    if (!modifier_name) return false;
    modifier = true;
    shortcut.remove_prefix(plus + 1);
  }
}

LoadedSettings read_desktop_settings(const std::filesystem::path& file) {
  LoadedSettings loaded;
  auto text = read_own_file(file);
  if (!text) {
    loaded.problems.push_back(text.error() + "; using the defaults");
    return loaded;
  }
  // Tests the optional, not the string: an empty file goes on to the parser and is reported.
  if (!*text) return loaded;
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // next check covers both cases.
  nlohmann::json object = nlohmann::json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    loaded.problems.push_back("is not a JSON object; using the defaults");
    return loaded;
  }
  DesktopSettings& s = loaded.settings;
  take(object, "quick_ask_shortcut", s.quick_ask_shortcut, loaded.problems);
  take(object, "keep_running", s.keep_running, loaded.problems);
  take(object, "start_at_login", s.start_at_login, loaded.problems);
  take(object, "spell_checking", s.spell_checking, loaded.problems);
  // Empty means the shortcut is off, so it must not be replaced by the default.
  if (!s.quick_ask_shortcut.empty() && !is_valid_shortcut(s.quick_ask_shortcut)) {
    loaded.problems.push_back("\"quick_ask_shortcut\" is not a shortcut such as \"Ctrl+Alt+Space\"; using its default");
    s.quick_ask_shortcut = std::string(kDefaultQuickAskShortcut);
  }
  return loaded;
}

std::expected<void, std::string> write_desktop_settings(const std::filesystem::path& file,
                                                        const DesktopSettings& settings) {
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot make " + folder.string() + ": " + error.message());
  ::chmod(folder.c_str(), 0700);
  const std::string text = nlohmann::json{{"quick_ask_shortcut", settings.quick_ask_shortcut},
                                          {"keep_running", settings.keep_running},
                                          {"start_at_login", settings.start_at_login},
                                          {"spell_checking", settings.spell_checking}}
                               .dump(2) +
                           "\n";
  if (auto written = write_file_atomically(file, text); !written)
    return std::unexpected("cannot write the settings: " + written.error());
  return {};
}

}  // namespace tamblin
