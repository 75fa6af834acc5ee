// Where a download is written while it arrives, and how it reaches the
// Downloads folder. The engine writes into a folder of the download's own
// (mode 0700, made fresh, so nothing can be planted in it) and the finished
// file is moved into the Downloads folder under the first free name, never
// over or through anything already there: a file, a folder or a link at that
// name just makes the next number be tried.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::platform {

// A new folder of its own under `parent` (made, mode 0700, when missing).
std::expected<std::filesystem::path, std::string> make_private_folder(const std::filesystem::path& parent);

// The error text when files cannot be put in the Downloads folder (a folder
// that cannot be searched or written, a file in its place...); nothing when
// they can.
std::expected<void, std::string> check_downloads_folder(const std::filesystem::path& folder);

// Moves the file into the folder under `name` or the first free numbered
// name (see download_names.hpp) and answers where it went. Across file
// systems the file is first copied into a new hidden file in the folder.
// The error is a text for the user.
std::expected<std::filesystem::path, std::string> move_into_folder(const std::filesystem::path& file,
                                                                    const std::filesystem::path& folder,
                                                                    std::string_view name);

}  // namespace tamblin::platform
