/*
 * Checks that locale names turn into spell-check dictionary names, with encoding and modifier cut
 * off, repeats dropped and the first-seen order kept.
 */
#include "platform/spelling_languages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamblin::platform {
namespace {

TEST(SpellingLanguages, TheLocaleListBecomesDictionaryNamesInItsOrder) {
  using Names = std::vector<std::string>;
  struct Case {
    Names locale;
    Names languages;
  };
  // "sr_RS.UTF-8@latin" and "sr_RS@latin" both shrink to "sr_RS", which is listed once. "C",
  // "POSIX" and names with nothing before the "." or "@" yield no dictionary.
  const Case cases[] = {
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      {{"de_AT.utf8", "de_AT", "de", "en_GB", "en", "C"}, {"de_AT", "de", "en_GB", "en"}},
      {{"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr"}, {"sr_RS", "sr"}},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX"}, {}},
      {{}, {}},
      {{"@euro", ".UTF-8", "fr_FR@euro"}, {"fr_FR"}},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling_language_candidates(c.locale), c.languages);
}

}  // namespace
}  // namespace tamblin::platform
