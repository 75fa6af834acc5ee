// The texts of the administrator path: the one shell command that puts the
// new bundle in place, and the AppleScript statement that runs it with
// administrator privileges. Pure; every path is quoted for the shell.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

// One shell word: the text in single quotes, each single quote written as
// quote, backslash, quote, quote.
std::string single_quoted_shell_word(std::string_view text);

// Deletes the installed bundle and, only if that worked, moves the new one
// to its path. Both paths must be absolute.
std::string administrator_move_command(const std::filesystem::path& installed_bundle,
                                       const std::filesystem::path& new_bundle);

// An AppleScript string literal: backslashes and double quotes escaped.
std::string applescript_string_literal(std::string_view text);

// `do shell script "<command>" with administrator privileges`.
std::string administrator_applescript_statement(std::string_view shell_command);

}  // namespace tamblin::updater
