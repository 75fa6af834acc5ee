/*
 * Checks how values are put into the places of a message text, and that english() gives the filled
 * text.
 */
#include "base/message.hpp"

#include <gtest/gtest.h>

namespace tamblin {
namespace {

TEST(Message, FillsPlacesInOrderByNumberAndKeepsPercentSigns) {
  struct Case {
    const char* text;
    std::vector<std::string> values;
    const char* filled;
  };
  // Numbered places count from 1, so %2$s takes "3" from {"12", "3"}. A place without a value
  // becomes empty, while an unknown %d or a percent sign at the end stays as written.
  const Case cases[] = {
      {"No matches", {}, "No matches"},
      {"%s of %s", {"3", "12"}, "3 of 12"},
      {"%2$s von %1$s", {"12", "3"}, "3 von 12"},
      {"100%% of %s", {"it"}, "100% of it"},
      {"%s and %s", {"one"}, "one and "},
      {"a lone %d stays", {"x"}, "a lone %d stays"},
      {"ends in %", {}, "ends in %"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.text, c.values), c.filled) << c.text;
  EXPECT_EQ(english({"Quick Ask (%s)", {"Ctrl+Alt+Space"}}), "Quick Ask (Ctrl+Alt+Space)");
}

}  // namespace
}  // namespace tamblin
