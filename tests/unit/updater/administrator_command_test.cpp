// The administrator path's texts, and its shell command run by a real shell
// on paths that would break naive quoting.
#include "updater/administrator_command.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

// Input and exact expected output, filled by position, so the order of the two fields matters.
struct Quoted {
  const char* text;
  const char* quoted;
};

// Inside single quotes a POSIX shell treats nothing as special except the closing quote. Each one
// in the text therefore closes the word, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
TEST(AdministratorCommand, SingleQuotedShellWords) {
  const Quoted cases[] = {
      {"/Applications/Tamblin.app", "'/Applications/Tamblin.app'"},
      {"/Users/a b/Tamblin.app", "'/Users/a b/Tamblin.app'"},
      {"/Users/it's/Tamblin.app", "'/Users/it'\\''s/Tamblin.app'"},
      {"/tmp/\"q\"/$(x)`y`\\z", "'/tmp/\"q\"/$(x)`y`\\z'"},
      {"''", "''\\'''\\'''"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(single_quoted_shell_word(text), quoted) << text;
}

// Here double quotes and backslashes need a backslash, while single quotes pass unchanged.
TEST(AdministratorCommand, AppleScriptStringLiterals) {
  const Quoted cases[] = {
      {"rm -rf '/A'", "\"rm -rf '/A'\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"'it'\\''s'", "\"'it'\\\\''s'\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(applescript_string_literal(text), quoted) << text;
}

TEST(AdministratorCommand, StatementForPathsWithBothQuotes) {
  // Two layers of quoting meet here: the shell's is applied to each path first, then AppleScript's
  // to the whole command, so '\'' in the command appears as '\\'' in the statement.
  const std::string command = administrator_move_command("/Applications/Tim's \"Apps\"/Tamblin.app",
                                                         "/private/tmp/tamblin-update-bundle-Ab12Cd");
  EXPECT_EQ(
      command,
      "rm -rf '/Applications/Tim'\\''s \"Apps\"/Tamblin.app' && mv -f '/private/tmp/tamblin-update-bundle-Ab12Cd' "
      "'/Applications/Tim'\\''s \"Apps\"/Tamblin.app'");
  EXPECT_EQ(administrator_applescript_statement(command),
            "do shell script \"rm -rf '/Applications/Tim'\\\\''s \\\"Apps\\\"/Tamblin.app' && mv -f "
            "'/private/tmp/tamblin-update-bundle-Ab12Cd' '/Applications/Tim'\\\\''s \\\"Apps\\\"/Tamblin.app'\" "
            "with administrator privileges");
}

TEST(AdministratorCommand, ARealShellMovesEachPathAsOneWord) {
  for (const char* name : {"plain", "with space", "it's", "\"quoted\"", "$(touch injected)", "back\\slash", "-rf *"}) {
    testing::ScratchDirectory scratch;
    const fs::path folder = scratch.path() / name;
    const fs::path installed = folder / "Tamblin.app", fresh = scratch.path() / "new bundle's";
    // The new bundle's path has a space and a quote too, so both arguments of mv are tested in
    // every round.
    fs::create_directories(installed);
    // The old folder must really be removed first: mv onto an existing folder would put the new
    // bundle inside it, and installed / "new" would be missing.
    testing::write_file(installed / "old", "old");
    fs::create_directories(fresh);
    testing::write_file(fresh / "new", "new");
    testing::write_file(scratch.path() / "bystander", "kept");

    ASSERT_EQ(testing::run_program({"/bin/sh", "-c", administrator_move_command(installed, fresh)}), 0) << name;
    EXPECT_EQ(testing::read_file(installed / "new"), "new") << name;
    EXPECT_FALSE(fs::exists(installed / "old")) << name;
    EXPECT_FALSE(fs::exists(fresh)) << name;
    EXPECT_TRUE(fs::exists(scratch.path() / "bystander")) << name;
    // A relative path, since a substitution run by the shell would create the file in the working
    // directory.
    EXPECT_FALSE(fs::exists("injected")) << name;
    EXPECT_FALSE(fs::exists(scratch.path() / "injected")) << name;
  }
}

}  // namespace
}  // namespace tamblin::updater
