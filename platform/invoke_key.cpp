/*
 * Turns bytes from a random source into printable keys, handing back an error text when the source
 * fails. The pair is built by running the single-key routine twice, and a failure in either run
 * gives the caller an error instead of half a pair.
 */
#include "platform/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tamblin::platform {

std::string z85_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Four bytes, read as one big-endian number, become five base-85 digits, filled in from the
  // last. Bytes 0, 0, 0, 86 give "00011", since 86 is 1 * 85 + 1.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended over the bits already gathered.
    for (std::size_t j = 0; j < 4; ++j) value = value << 8 | static_cast<std::uint8_t>(bytes[i + j]);
    char chunk[5];
    for (int j = 4; j >= 0; --j) {
      chunk[j] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

RandomSource system_random() {
  return [](void* buffer, std::size_t length) -> ssize_t {
    ssize_t n;
    do n = getrandom(buffer, length, 0);
    while (n < 0 && errno == EINTR);
    return n;
  };
}

std::expected<std::string, std::string> make_invoke_key(const RandomSource& random) {
  std::array<char, 16> bytes{};
  std::size_t filled = 0;
  // A source may deliver fewer bytes than asked, so the rest is requested until the array is full.
  while (filled < bytes.size()) {
    ssize_t n = random(bytes.data() + filled, bytes.size() - filled);
    if (n < 0) return std::unexpected("the system's random source failed: " + std::string(std::strerror(errno)));
    if (n == 0) return std::unexpected(std::string("the system's random source gave no bytes"));
    filled += static_cast<std::size_t>(n);
  }
  return z85_encode({bytes.data(), bytes.size()});
}

std::expected<InvokeKeys, std::string> make_invoke_keys(const RandomSource& random) {
  auto packaged = make_invoke_key(random);
  if (!packaged) return std::unexpected(packaged.error());
  auto service = make_invoke_key(random);
  if (!service) return std::unexpected(service.error());
  return InvokeKeys{std::move(*packaged), std::move(*service)};
}

}  // namespace tamblin::platform
