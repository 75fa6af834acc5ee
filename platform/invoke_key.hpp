#pragma once
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tamblin::platform {

// Fills a buffer from a random source the way getrandom(2) does: the number of
// bytes written, or -1 with errno set.
using RandomSource = std::function<ssize_t(void* buffer, std::size_t length)>;

// The system's random source (getrandom(2), retried when interrupted).
RandomSource system_random();

// A fresh per-launch key: 16 bytes from the random source, Z85 encoded (20
// characters), or why the source could not give them.
std::expected<std::string, std::string> make_invoke_key(const RandomSource& random = system_random());

// This launch's invoke keys: one for the packaged origin's documents, one for
// the service's pages, so a message proves which kind of document posted it.
struct InvokeKeys {
  std::string packaged;
  std::string service;
};

// Both keys of a launch, or why the random source could not give them.
std::expected<InvokeKeys, std::string> make_invoke_keys(const RandomSource& random = system_random());

// Z85 (ZeroMQ base-85) text of a byte string whose length is a multiple of 4.
std::string z85_encode(std::string_view bytes);

}  // namespace tamblin::platform
