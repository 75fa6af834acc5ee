#include "updater/file_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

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

}  // namespace

std::expected<std::string, std::string> read_file_snapshot(const std::filesystem::path& path, std::size_t max_bytes,
                                                           std::string_view what) {
  const auto failure = [&](std::string_view reason) {
    return std::unexpected("cannot read the " + std::string(what) + " `" + path.string() + "`: " + std::string(reason));
  };
  // A path descriptor first: it opens nothing, so a device or a FIFO named
  // here is looked at but never opened.
  const Descriptor located(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (located.get() < 0) return failure(std::generic_category().message(errno));
  struct stat found {};
  if (::fstat(located.get(), &found) != 0) return failure(std::generic_category().message(errno));
  if (!S_ISREG(found.st_mode)) return failure("it is not a file");
  if (static_cast<std::size_t>(found.st_size) > max_bytes) return failure("it is larger than allowed");
  const std::string reopen = "/proc/self/fd/" + std::to_string(located.get());
  const Descriptor file(::open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return failure(std::generic_category().message(errno));
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)
    return failure("it changed while it was opened");

  // Up to one byte more than allowed, to tell a file that grew meanwhile.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(found.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) return failure("it is larger than allowed");
      bytes.resize(std::min(max_bytes + 1, bytes.size() + (std::size_t{1} << 16)));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure(std::generic_category().message(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace tamblin::updater
