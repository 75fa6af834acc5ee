/*
 * Builds the command text in two layers of quoting: paths become single shell words inside an `rm`
 * and `mv` command, and that whole command then becomes one AppleScript string.
 */
#include "updater/administrator_command.hpp"

namespace tamblin::updater {

std::string single_quoted_shell_word(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  return word + "'";
}

std::string administrator_move_command(const std::filesystem::path& installed_bundle,
                                       const std::filesystem::path& new_bundle) {
  return "rm -rf " + single_quoted_shell_word(installed_bundle.string()) + " && mv -f " +
         single_quoted_shell_word(new_bundle.string()) + " " + single_quoted_shell_word(installed_bundle.string());
}

std::string applescript_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    // A path holding `'` arrives with the shell's `'\''`; it leaves as `'\\''`, and AppleScript
    // turns it back before the shell reads it.
    if (c == '\\' || c == '"') literal += '\\';
    literal += c;
  }
  return literal + "\"";
}

std::string administrator_applescript_statement(std::string_view shell_command) {
  return "do shell script " + applescript_string_literal(shell_command) + " with administrator privileges";
}

}  // namespace tamblin::updater
