#include "updater/file_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tamblin::updater {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads in pieces of this size beyond what the file said it holds, so a
// file that grows meanwhile is noticed without a second full-size buffer.
constexpr std::size_t kReadSlack = std::size_t{64} << 10;

}  // namespace

std::optional<std::string> read_file_snapshot(const std::filesystem::path& path, std::size_t max_bytes, uid_t owner) {
  // A path descriptor first: it opens nothing, so a device, a FIFO or
  // another user's file named here is looked at but never opened.
  const Descriptor located(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (located.get() < 0) return std::nullopt;
  struct stat found {};
  if (::fstat(located.get(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_uid != owner ||
      found.st_size < 0 || static_cast<std::size_t>(found.st_size) > max_bytes)
    return std::nullopt;
  const std::string reopen = "/proc/self/fd/" + std::to_string(located.get());
  const Descriptor file(::open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)
    return std::nullopt;

  // Room for the announced size and a little more, up to one byte past the
  // cap to tell a file that grew beyond it: never more than that in memory.
  const std::size_t room = std::min(max_bytes + 1, static_cast<std::size_t>(found.st_size) + kReadSlack);
  std::string bytes(room, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, std::min(bytes.size() - filled, kReadSlack));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Filled to the brim: the file grew past what may be read.
  if (filled == bytes.size() && filled > static_cast<std::size_t>(found.st_size)) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace tamblin::updater
