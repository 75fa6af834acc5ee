// A page's Web Notification as the desktop shows it. What a page writes is
// text, never markup: notification servers that read the body as markup
// (most do) get it escaped, so a page's tags and links show as the letters
// they are. A notice from a page that is not the service's says whose it is
// before anything the page wrote, so it cannot pass for one of Tamblin's
// own ("Downloaded invoice.pdf"). And a page gets a few notices a second at
// most; the rest are dropped, with a log line. Pure logic.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace tamblin::platform {

// Longer texts are cut between two characters.
inline constexpr std::size_t kNoticeTitleMaxBytes = 200;
inline constexpr std::size_t kNoticeBodyMaxBytes = 1000;

struct PageNotice {
  std::string title;  // plain text, one line
  std::string body;   // escaped for servers that read markup

  bool operator==(const PageNotice&) const = default;
};

// `from_host` is the page's host when it is not the service's, else empty.
// An empty title becomes `fallback_title` (the application's name).
PageNotice page_notice(std::string_view title, std::string_view body, std::string_view from_host,
                       std::string_view fallback_title);

// Text as the markup of notification bodies reads it: & < > " ' escaped.
std::string escape_notice_markup(std::string_view text);

// At most `per_second` notices in any second; the rest are turned away.
class NoticeRateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit NoticeRateLimit(std::size_t per_second) : per_second_(per_second) {}

  // Whether a notice arriving at `now` may be shown.
  bool admit(Clock::time_point now);

 private:
  std::size_t per_second_;
  std::deque<Clock::time_point> shown_;
};

inline constexpr std::size_t kPageNoticesPerSecond = 3;

}  // namespace tamblin::platform
