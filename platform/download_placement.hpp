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

#include "base/message.hpp"
#include <string_view>

namespace tamblin::platform {

// A download's own folder: new, mode 0700, under `parent` (made when
// missing). It is locked (flock) for the object's life and removed with
// everything in it at the end, so a start of another instance can tell a
// folder a crash left behind from one in use.
class PrivateFolder {
 public:
  static std::expected<PrivateFolder, std::string> make(const std::filesystem::path& parent);
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  ~PrivateFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  PrivateFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_;
};

// Removes the folders under `parent` that no PrivateFolder holds: what
// downloads cut short by a crash left.
void remove_abandoned_private_folders(const std::filesystem::path& parent);

// The error text when files cannot be put in the Downloads folder (a folder
// that cannot be searched or written, a file in its place...); nothing when
// they can.
std::expected<void, Message> check_downloads_folder(const std::filesystem::path& folder);

// Moves the file into the folder under `name` or the first free numbered
// name (see download_names.hpp) and answers where it went. Across file
// systems the file is first copied into a new hidden file in the folder.
// The error is a text for the user.
std::expected<std::filesystem::path, Message> move_into_folder(const std::filesystem::path& file,
                                                                    const std::filesystem::path& folder,
                                                                    std::string_view name);

}  // namespace tamblin::platform
