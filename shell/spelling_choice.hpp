// Whether the user wants spell-checking, kept across starts in
// $XDG_CONFIG_HOME/<app id>/spelling.json as {"spell_checking": false}.
// A missing or damaged file means the default (on) and is left as it is: the
// file is written only when the user changes the choice, all at once.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin {

inline constexpr bool kSpellCheckingByDefault = true;

// $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then the app id;
// empty when neither is known.
std::filesystem::path spelling_choice_file(std::string_view identifier);

bool read_spelling_choice(const std::filesystem::path& file);

// Written beside the file and renamed over it, so a reader sees the old
// choice or the new one, never a part.
std::expected<void, std::string> write_spelling_choice(const std::filesystem::path& file, bool enabled);

}  // namespace tamblin
