// Small files the application keeps for itself (stored answers, settings),
// read and written so that nothing is lost on the way: a file is read only
// up to a size cap, is replaced whole or not at all (a unique temporary in
// the same folder, written, flushed and renamed over it), and a file that
// cannot be read as intended is moved aside instead of being overwritten.
// Writers in several processes take the file's lock around read-change-write.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin {

struct SmallFile {
  enum class State { missing, read, too_large };
  State state = State::missing;
  std::string bytes;  // only when read
  // Who owns the file and its mode, as opened (not when missing): callers
  // that must not believe a file others could have written check these.
  uid_t owner = 0;
  mode_t mode = 0;
};

// Reads the file whole, without following a link at its own path; more than
// `cap` bytes is not read at all. Other failures (a folder in its place, no
// permission, an I/O error) are errors with the system's reason.
std::expected<SmallFile, std::string> read_small_file(const std::filesystem::path& file, std::size_t cap);

// Replaces the file with `bytes` (mode 0600): a new temporary in the same
// folder is written, closed and flushed, every step checked, and only then
// renamed over the file. On any failure the old file stays as it was and the
// temporary is removed.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// Renames the file to "<name>.damaged-<UTC time>" (with "-1", "-2", ... if
// that exists) beside it, never over another file; answers the new path.
std::expected<std::filesystem::path, std::string> move_aside_damaged(const std::filesystem::path& file,
                                                                      std::time_t now);

// Renames `from` to `to` (each relative to its folder descriptor, or
// AT_FDCWD) only when nothing has the new name; answers 0 or the errno value,
// EEXIST when the name is taken. A link at the new name counts as taken and
// is never followed. Where the file system cannot refuse to replace, a hard
// link and an unlink stand in for the rename.
int rename_without_replacing(int from_folder, const char* from, int to_folder, const char* to);

// An exclusive advisory lock (flock) on "<file>.lock", held for the object's
// life; acquiring waits for other holders, in this process or another.
class FileLock {
 public:
  static std::expected<FileLock, std::string> acquire(const std::filesystem::path& file);
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tamblin
