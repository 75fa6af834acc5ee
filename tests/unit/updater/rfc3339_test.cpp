#include "updater/rfc3339.hpp"

#include <gtest/gtest.h>

namespace tamblin::updater {
namespace {

TEST(Rfc3339, AcceptsTheGrammar) {
  const std::string_view valid[] = {
      "2024-05-01T10:00:00Z",      "2024-05-01t10:00:00z",      "2024-02-29T23:59:59.123456789123-00:30",
      "1985-04-12T23:20:50.52Z",   "1996-12-19T16:39:57-08:00", "1990-12-31T23:59:60Z",
      "1990-12-31T15:59:60-08:00", "0000-01-01T00:00:00+23:59",
  };
  for (auto text : valid) EXPECT_TRUE(parse_rfc3339(text)) << text;
  const auto parsed = parse_rfc3339("1996-12-19T16:39:57.25-08:00");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->year, 1996);
  EXPECT_EQ(parsed->month, 12);
  EXPECT_EQ(parsed->day, 19);
  EXPECT_EQ(parsed->hour, 16);
  EXPECT_EQ(parsed->minute, 39);
  EXPECT_EQ(parsed->second, 57);
  EXPECT_EQ(parsed->nanosecond, 250'000'000u);
  EXPECT_EQ(parsed->offset_minutes, -480);
}

TEST(Rfc3339, RejectsWithTheReason) {
  const struct {
    std::string_view text, error;
  } cases[] = {
      {"", "premature end of input"},
      {"2024-05-01", "premature end of input"},
      {"2024-05-01T10:00:00", "premature end of input"},
      {"2024-05-01T10:00:00.", "premature end of input"},
      {"2024-05-01T10:00:00+01", "premature end of input"},
      {"2024-05-01 10:00:00Z", "input contains invalid characters"},
      {"2024-5-01T10:00:00Z", "input contains invalid characters"},
      {"2024-05-01T10:00:00.Z", "input contains invalid characters"},
      {"2024-05-01T10:00:00+0100", "input contains invalid characters"},
      {"2024-05-01T10:00:00UTC", "input contains invalid characters"},
      {"2024-05-01T10:00:00Zjunk", "trailing input"},
      {"2024-13-01T10:00:00Z", "input is out of range"},
      {"2023-02-29T10:00:00Z", "input is out of range"},
      {"2024-04-31T10:00:00Z", "input is out of range"},
      {"2024-05-00T10:00:00Z", "input is out of range"},
      {"2024-05-01T24:00:00Z", "input is out of range"},
      {"2024-05-01T10:60:00Z", "input is out of range"},
      {"2024-05-01T10:00:60Z", "input is out of range"},
      {"2024-05-01T10:00:00+24:00", "input is out of range"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tamblin::updater
