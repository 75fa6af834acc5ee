/*
 * Prepares a page's notification for display and limits how often one may appear. Both texts are
 * first cleaned to valid characters, then cut to length; the body is escaped last. The rate limit
 * is separate and keeps its own list of recent times.
 */
#include "platform/page_notices.hpp"

#include "base/utf8.hpp"

namespace tamblin::platform {
namespace {

// Valid UTF-8 without control characters; line breaks become spaces in a
// title (one line) and stay in a body.
std::string plain_text(std::string_view text, bool keep_line_breaks) {
  std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    // Where char is signed, the bytes of non-ASCII characters would be negative and dropped as
    // control characters without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n' && keep_line_breaks)
      out += c;
    else if (c == '\n' || c == '\r' || c == '\t')
      out += ' ';
    else if (byte >= 0x20 && byte != 0x7f)
      out += c;
  }
  return out;
}

}  // namespace

// One pass over the input, so the ampersands it adds are not escaped again.
std::string escape_notice_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

PageNotice page_notice(std::string_view title, std::string_view body, std::string_view from_host,
                       std::string_view fallback_title) {
  std::string plain_title = plain_text(title, false);
  if (plain_title.find_first_not_of(' ') == std::string::npos) plain_title = std::string(fallback_title);
  // The host goes in front before the cut, so a long title loses its own end and not the host.
  if (!from_host.empty()) plain_title = std::string(from_host) + ": " + plain_title;
  PageNotice notice;
  notice.title = std::string(utf8_prefix(plain_title, kNoticeTitleMaxBytes));
  // Cut before escaping, so no entity is cut in half.
  notice.body = escape_notice_markup(utf8_prefix(plain_text(body, true), kNoticeBodyMaxBytes));
  return notice;
}

bool NoticeRateLimit::admit(Clock::time_point now) {
  while (!shown_.empty() && now - shown_.front() >= std::chrono::seconds(1)) shown_.pop_front();
  // A refused notice is not recorded and so does not prolong the wait. With a limit of 3 and
  // notices shown at 0.0, 0.2 and 0.4 s, one at 0.9 s is refused and one at 1.0 s is admitted.
  if (shown_.size() >= per_second_) return false;
  shown_.push_back(now);
  return true;
}

}  // namespace tamblin::platform
