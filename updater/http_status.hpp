// Standard HTTP reason phrases, for the message of a failed download.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::updater {

// The registered reason phrase of a status code; none for unregistered codes.
std::optional<std::string_view> reason_phrase(long status);

// "`Download request failed with status: <code> <reason>`", with
// "<unknown status code>" where the code has no reason phrase.
std::string download_status_message(long status);

}  // namespace tamblin::updater
