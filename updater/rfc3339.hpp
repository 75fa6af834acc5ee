// Strict RFC 3339 date-time parsing, for the manifest's publication time.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tamblin::updater {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;  // fraction digits beyond nine are dropped
  int offset_minutes = 0;        // local time minus UTC
};

std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

}  // namespace tamblin::updater
