#include "platform/download_names.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/utf8.hpp"

namespace tamblin::platform {
namespace {

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(DownloadNames, TakesTheLastComponentOfTheSuggestion) {
  struct Case {
    const char* suggested;
    std::string name;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"folder/notes.txt", "notes.txt"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"folder/", "download"},
      {"tab\there\n.txt", "tabhere.txt"},
      {"bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(download_file_name(c.suggested), c.name);
  }
}

TEST(DownloadNames, NumbersGoBeforeTheExtensionAndEveryNameFits) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  struct Case {
    std::string name;
    unsigned number;
    std::string expected;
  } cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"notes", 2, "notes (2)"},
      {".bashrc", 3, ".bashrc (3)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      // 130 accented letters and more: cut between letters, the extension kept.
      {repeat(e, 150) + ".pdf", 0, repeat(e, 125) + ".pdf"},
      {repeat(e, 150) + ".pdf", 12, repeat(e, 123) + " (12).pdf"},
      {repeat("a", 300), 1, repeat("a", 251) + " (1)"},
      // An "extension" too long to be one is cut like the rest.
      {"x." + repeat(e, 200), 0, "x." + repeat(e, 126)},
      // A name of exactly the limit stays whole.
      {repeat("b", 251) + ".txt", 0, repeat("b", 251) + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " #" + std::to_string(c.number));
    std::string fitted = numbered_file_name(c.name, c.number);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_LE(fitted.size(), kFileNameLimit);
    EXPECT_TRUE(is_valid_utf8(fitted));
  }
}

TEST(DownloadNames, TheSearchForAFreeNameEnds) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // what each try answers; the last one repeats
    std::expected<std::string, int> result;
    unsigned tries;
  } cases[] = {
      {"free", {0}, "report.pdf", 1},
      {"three taken", {EEXIST, EEXIST, EEXIST, 0}, "report (3).pdf", 4},
      {"a folder that cannot be searched", {EACCES}, std::unexpected(EACCES), 1},
      {"a name too long", {ENAMETOOLONG}, std::unexpected(ENAMETOOLONG), 1},
      {"not a folder", {EEXIST, ENOTDIR}, std::unexpected(ENOTDIR), 2},
      {"every name taken", {EEXIST}, std::unexpected(EEXIST), kFreeNameAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned tries = 0;
    auto result = take_free_name("report.pdf", [&](const std::string&) {
      return c.answers[std::min<std::size_t>(tries++, c.answers.size() - 1)];
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tries, c.tries);
  }
}

}  // namespace
}  // namespace tamblin::platform
