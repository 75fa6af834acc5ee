// The names downloads get in the Downloads folder: the page's suggestion cut
// to one file name that the file system accepts, and the numbered names
// tried when it is taken ("name (1).ext", "name (2).ext", ...).
#pragma once
#include <cerrno>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tamblin::platform {

// The longest file name Linux file systems take, in bytes (NAME_MAX).
inline constexpr std::size_t kFileNameLimit = 255;

// Numbered names tried before giving up: the search runs on the window's
// thread, so it has an end.
inline constexpr unsigned kFreeNameAttempts = 1000;

// The last path component of the suggestion, as valid UTF-8 (ill-formed
// bytes become U+FFFD), without control characters; "download" when nothing
// usable is left.
std::string download_file_name(std::string_view suggested);

// The name of attempt `number`: the name itself for 0, else the number in
// brackets before the extension. The stem is shortened at a character
// boundary so that the whole name fits `limit` bytes; an extension too long
// to keep counts as part of the stem.
std::string numbered_file_name(std::string_view name, unsigned number, std::size_t limit = kFileNameLimit);

// Tries the numbered names in order until `try_name` (which answers 0 or an
// errno value) succeeds, and answers the name it took. Only EEXIST moves on
// to the next number; any other error ends the search with that error, and
// so does running out of attempts (with EEXIST).
std::expected<std::string, int> take_free_name(std::string_view name, const std::function<int(const std::string&)>& try_name,
                                               unsigned attempts = kFreeNameAttempts);

}  // namespace tamblin::platform
