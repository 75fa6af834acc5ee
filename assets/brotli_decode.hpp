// Decompression of one complete Brotli stream held in memory.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::assets {

// Far above any packaged asset; stops a hostile stream from inflating
// without bound.
inline constexpr std::size_t kMaxDecodedSize = 64u << 20;

// The decoded bytes, or nothing when the stream is corrupt, truncated,
// followed by stray bytes or larger than max_size.
std::optional<std::string> brotli_decode(std::string_view stream,
                                         std::size_t max_size = kMaxDecodedSize);

}  // namespace tamblin::assets
