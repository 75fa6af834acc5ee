/*
 * Drives a counter of find matches through restarts, steps and recounts, and compares the English
 * text it gives after each stage. A restart puts the place on the first match, steps move it round
 * in a ring, and a recount changes the total while the place stays wherever it still fits.
 */
#include "platform/find_position.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamblin::platform {
namespace {

TEST(FindPosition, StepsWrapBothWaysAndTheTextSaysWhere) {
  struct Case {
    const char* name;
    unsigned matches;
    std::vector<char> steps;  // '+' forward, '-' back
    std::string text;
  };
  const Case cases[] = {
      {"a new search stands on the first match", 7, {}, "1 of 7"},
      {"forward", 7, {'+', '+'}, "3 of 7"},
      {"forward past the last wraps to the first", 3, {'+', '+', '+'}, "1 of 3"},
      {"back from the first wraps to the last", 3, {'-'}, "3 of 3"},
      {"there and back", 5, {'+', '+', '-'}, "2 of 5"},
      {"one match stays on itself", 1, {'+', '-', '+'}, "1 of 1"},
      {"no match does not move", 0, {'+', '-'}, "No matches"},
  };
  for (const Case& c : cases) {
    FindPosition position;
    position.restart(c.matches);
    // With 3 matches three steps forward go 1, 2, 3, 1, and one step back from 1 lands on 3. With
    // 0 matches both steps must leave the place alone, as there is nothing to wrap around.
    for (char step : c.steps) step == '+' ? position.step_forward() : position.step_back();
    EXPECT_EQ(english(position.text(true)), c.text) << c.name;
  }
}

TEST(FindPosition, ALaterCountKeepsThePlaceWithinTheMatches) {
  FindPosition position;
  EXPECT_EQ(english(position.text(false)), "");
  position.restart(1);  // the first match reports before the count
  position.recount(9);
  EXPECT_EQ(english(position.text(true)), "1 of 9");
  position.step_forward();
  position.step_forward();
  // The place is 3 after two steps, so a total of 2 pulls it back to the last match. The later
  // count of 0 forgets the place, which is why 4 new matches start at 1.
  position.recount(2);  // the page lost matches
  EXPECT_EQ(english(position.text(true)), "2 of 2");
  position.recount(0);
  EXPECT_EQ(english(position.text(true)), "No matches");
  position.recount(4);
  EXPECT_EQ(english(position.text(true)), "1 of 4");
}

}  // namespace
}  // namespace tamblin::platform
