/*
 * Checks how the title, body and host that come with a page's notice turn into the text shown, and
 * how many notices get through in a second. The text is cleaned, prefixed with a foreign host, cut
 * to a byte limit and escaped where needed. The rate limiter takes the time as an argument, so the
 * tests run without waiting.
 */
#include "platform/page_notices.hpp"

#include <gtest/gtest.h>

namespace tamblin::platform {
namespace {

using namespace std::chrono_literals;

TEST(PageNotices, CarryTextNotMarkupAndSayWhoseTheyAre) {
  struct Case {
    const char* what;
    std::string title;
    std::string body;
    const char* from_host;
    PageNotice shown;
  };
  // A newline becomes a space in the title but stays in the body. Control bytes are dropped alone,
  // so "\x1b[31m" leaves "[31m", and a byte that is not valid UTF-8 becomes the replacement
  // character. A blank title falls back to the application name, still behind the host if there is
  // one.
  const Case cases[] = {
      {"the service's own", "New reply", "Your answer is ready", "", {"New reply", "Your answer is ready"}},
      {"markup and a link", "Hi", "<b>bold</b> <a href=\"https://x.example\">here</a> & 'so'", "",
       {"Hi", "&lt;b&gt;bold&lt;/b&gt; &lt;a href=&quot;https://x.example&quot;&gt;here&lt;/a&gt; &amp; &#39;so&#39;"}},
      {"another site", "Downloaded invoice.pdf", "Saved in Downloads", "elsewhere.example",
       {"elsewhere.example: Downloaded invoice.pdf", "Saved in Downloads"}},
      {"no title", "", "body", "", {"Tamblin", "body"}},
      {"a blank title from another site", "  ", "", "elsewhere.example", {"elsewhere.example: Tamblin", ""}},
      {"lines and controls", "one\ntwo\tthree\x07", "a\nb\x1b[31m", "", {"one two three", "a\nb[31m"}},
      {"bytes that are not text", "\xff" "ok", "", "", {"\xEF\xBF\xBD" "ok", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(page_notice(c.title, c.body, c.from_host, "Tamblin"), c.shown) << c.what;
}

TEST(PageNotices, LongTextsAreCutBetweenCharactersAndTheHostStays) {
  std::string long_title(1000, 'x');
  PageNotice notice = page_notice(long_title, std::string(5000, '<'), "elsewhere.example", "Tamblin");
  // The host prefix counts towards the limit, so a long title loses its own end and not the name
  // of the site.
  EXPECT_EQ(notice.title.size(), kNoticeTitleMaxBytes);
  EXPECT_TRUE(notice.title.starts_with("elsewhere.example: xxx"));
  // Cut as text first, escaped after: every entity whole.
  EXPECT_EQ(notice.body.size(), kNoticeBodyMaxBytes * 4);
  EXPECT_TRUE(notice.body.ends_with("&lt;"));
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // é, two bytes each
  // The two-byte characters fill the limit exactly. With "a" in front, the last one would straddle
  // the limit and is left out whole, which makes the result one byte shorter.
  EXPECT_EQ(page_notice(accents, "", "", "Tamblin").title.size(), kNoticeTitleMaxBytes);
  EXPECT_EQ(page_notice("a" + accents, "", "", "Tamblin").title.size(), kNoticeTitleMaxBytes - 1);
}

TEST(PageNotices, AFewASecondThenDropped) {
  NoticeRateLimit limit(3);
  // Starts 100 seconds after the clock's epoch, so that a default time point lies far outside the
  // second under test.
  const auto start = NoticeRateLimit::Clock::time_point{} + 100s;
  struct Step {
    std::chrono::milliseconds at;
    bool admitted;
  };
  // Three notices use up the first second, and the one at 999 ms is still refused. At 1000 ms
  // there is room again, so the refused ones at 3, 500 and 999 ms must not have counted against
  // the limit.
  const Step steps[] = {
      {0ms, true},    {1ms, true},     {2ms, true},     {3ms, false},    {500ms, false},
      {999ms, false}, {1000ms, true},  {1001ms, true},  {1002ms, true},  {1003ms, false},
      {5000ms, true},
  };
  for (const Step& step : steps) EXPECT_EQ(limit.admit(start + step.at), step.admitted) << step.at.count();
}

TEST(PageNotices, AFloodShowsAFew) {
  NoticeRateLimit limit(kPageNoticesPerSecond);
  const auto start = NoticeRateLimit::Clock::time_point{} + 100s;
  std::size_t shown = 0;
  // The 500 calls are 6 microseconds apart and span about 3 ms, well inside one second, so just
  // one second's allowance may pass.
  for (int i = 0; i < 500; ++i) shown += limit.admit(start + std::chrono::microseconds(6 * i));
  EXPECT_EQ(shown, kPageNoticesPerSecond);
}

}  // namespace
}  // namespace tamblin::platform
