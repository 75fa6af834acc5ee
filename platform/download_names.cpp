/*
 * Cuts a suggested name down to one file name and searches for a numbered variant that is free.
 * take_free_name() builds each candidate with numbered_file_name() and leaves the test to the
 * caller's try_name, so nothing here touches the file system.
 */
#include "platform/download_names.hpp"

#include "base/utf8.hpp"

namespace tamblin::platform {
namespace {

// Extensions longer than this are not really extensions; they are cut like
// the rest of the name.
constexpr std::size_t kLongestKeptExtension = 32;

}  // namespace

std::string download_file_name(std::string_view suggested) {
  if (auto slash = suggested.find_last_of('/'); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so this filter never splits one.
  for (char c : utf8_lossy(suggested))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name.push_back(c);
  // Tested after the filter, which can itself leave an empty name or only dots.
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_file_name(std::string_view name, unsigned number, std::size_t limit) {
  // The number goes before the extension; a leading dot is no extension.
  std::size_t dot = name.find_last_of('.');
  // "a.tar.gz" as number 2 becomes "a.tar (2).gz", and ".profile" as number 1 becomes ".profile
  // (1)".
  if (dot == 0 || dot == std::string_view::npos || name.size() - dot > kLongestKeptExtension) dot = name.size();
  std::string_view stem = name.substr(0, dot), extension = name.substr(dot);
  std::string suffix = number == 0 ? "" : " (" + std::to_string(number) + ")";
  // With a limit of 255, " (1)" and ".pdf" take 4 bytes each and leave 247 for the stem.
  std::size_t room = limit > suffix.size() + extension.size() ? limit - suffix.size() - extension.size() : 0;
  return std::string(utf8_prefix(stem, room)) + suffix + std::string(extension);
}

std::expected<std::string, int> take_free_name(std::string_view name, const std::function<int(const std::string&)>& try_name,
                                               unsigned attempts) {
  for (unsigned number = 0; number < attempts; ++number) {
    std::string candidate = numbered_file_name(name, number);
    int error = try_name(candidate);
    if (error == 0) return candidate;
    if (error != EEXIST) return std::unexpected(error);
  }
  return std::unexpected(EEXIST);
}

}  // namespace tamblin::platform
