/*
 * Parses a date-time in one pass from left to right, with a shared position that each step
 * advances: fixed-width date and time, optional fraction, then offset. The date and time ranges
 * are checked only once the whole text is consumed, so a syntax error is reported ahead of a bad
 * day or hour. The fields keep the local time as written; the offset is stored beside them, not
 * applied.
 */
#include "updater/rfc3339.hpp"

#include <array>
#include <cctype>

namespace tamblin::updater {

namespace {

constexpr std::string_view kPrematureEnd = "premature end of input";
constexpr std::string_view kInvalidCharacter = "input contains invalid characters";
constexpr std::string_view kOutOfRange = "input is out of range";

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table.
int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Matches fixed-width text against a picture: a letter stands for a digit of
// the field it names, anything else for itself ("T" also in lower case).
// Returns the field values in picture order.
template <std::size_t FieldCount>
std::expected<std::array<int, FieldCount>, std::string> read_picture(std::string_view text, std::size_t& pos,
                                                                     std::string_view picture) {
  std::array<int, FieldCount> fields{};
  std::size_t field = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (pos >= text.size()) return std::unexpected(std::string(kPrematureEnd));
    const char expected = picture[i], c = text[pos++];
    if (std::isalpha(static_cast<unsigned char>(expected)) && expected != 'T') {
      if (c < '0' || c > '9') return std::unexpected(std::string(kInvalidCharacter));
      // The first letter after a separator opens the next field: in "hh:mm" the first m follows
      // ":" and moves from field 0 to field 1. A picture must therefore begin with a letter and
      // name at most FieldCount fields.
      if (i > 0 && picture[i - 1] != expected) ++field;
      fields[field] = fields[field] * 10 + (c - '0');
    } else if (c != expected && !(expected == 'T' && c == 't')) {
      return std::unexpected(std::string(kInvalidCharacter));
    }
  }
  return fields;
}

}  // namespace

std::expected<DateTime, std::string> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  const auto date_time = read_picture<6>(text, pos, "YYYY-MM-DDThh:mm:ss");
  if (!date_time) return std::unexpected(date_time.error());
  const auto [year, month, day, hour, minute, second] = *date_time;
  DateTime out{.year = year,
               .month = month,
               .day = day,
               .hour = hour,
               .minute = minute,
               .second = second,
               .nanosecond = 0,
               .offset_minutes = 0};

  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int fraction_digits = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++fraction_digits) {
      // Digits past the ninth are consumed but not added, which keeps the value below 10^9 and
      // within 32 bits.
      if (fraction_digits < 9) out.nanosecond = out.nanosecond * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    }
    if (fraction_digits == 0)
      return std::unexpected(std::string(pos == text.size() ? kPrematureEnd : kInvalidCharacter));
    // Scales a short fraction up to nanoseconds: ".25" is read as 25 and multiplied by ten seven
    // times, giving 250000000.
    for (int i = fraction_digits; i < 9; ++i) out.nanosecond *= 10;
  }

  if (pos == text.size()) return std::unexpected(std::string(kPrematureEnd));
  const char offset_sign = text[pos++];
  if (offset_sign == '+' || offset_sign == '-') {
    const auto offset = read_picture<2>(text, pos, "hh:mm");
    if (!offset) return std::unexpected(offset.error());
    const auto [offset_hour, offset_minute] = *offset;
    if (offset_hour > 23 || offset_minute > 59) return std::unexpected(std::string(kOutOfRange));
    // "-05:30" gives -330. The sign covers the minutes as well as the hours.
    out.offset_minutes = (offset_sign == '-' ? -1 : 1) * (offset_hour * 60 + offset_minute);
  } else if (offset_sign != 'Z' && offset_sign != 'z') {
    return std::unexpected(std::string(kInvalidCharacter));
  }
  if (pos != text.size()) return std::unexpected("trailing input");

  // The month tests come before days_in_month, so short-circuiting keeps a bad month away from its
  // table. Second 60 passes here and is narrowed down below.
  if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > days_in_month(out.year, out.month) || out.hour > 23 ||
      out.minute > 59 || out.second > 60)
    return std::unexpected(std::string(kOutOfRange));
  // A leap second is only ever inserted as the last second of a UTC day.
  if (out.second == 60) {
    constexpr int kMinutesPerDay = 24 * 60;
    // Subtracting the offset gives UTC, and adding a day before the second modulo wraps a negative
    // result. 05:29:60+05:30 gives 329 - 330 = -1, which becomes 1439, or 23:59 UTC, and is
    // accepted.
    const int utc_minute =
        ((out.hour * 60 + out.minute - out.offset_minutes) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
    if (utc_minute != kMinutesPerDay - 1) return std::unexpected(std::string(kOutOfRange));
  }
  return out;
}

}  // namespace tamblin::updater
