/*
 * Turns the text of a minisign key or signature file into fixed-size binary fields; it verifies no
 * signature. Both readers split the text into lines, Base64-decode the binary ones to an exact
 * length, check the algorithm tag and then cut the fields out by offset. The length check has to
 * come first, because the tag test and the field copies index the bytes without checking bounds.
 */
#include "updater/minisign_format.hpp"

#include <algorithm>

#include "updater/base64.hpp"

namespace tamblin::updater {

namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// Two tag bytes, eight of key id, then the key: 42 bytes. A signature in the key's place makes 74.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;

std::unexpected<std::string> invalid_encoding() { return std::unexpected(std::string(kInvalidEncodingMessage)); }

// A Base64 line of exactly `size` bytes, or nothing.
std::expected<std::string, std::string> decode_line(std::string_view line, std::size_t size) {
  auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != size) return invalid_encoding();
  return std::move(*bytes);
}

// The caller guarantees that offset + N bytes exist: in a 74-byte signature line, 64 bytes from
// offset 10 end exactly at the last one.
template <std::size_t N>
std::array<std::uint8_t, N> take(std::string_view bytes, std::size_t offset) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, N, out.begin());
  return out;
}

bool known_tag(std::string_view bytes) { return bytes[0] == 'E' && (bytes[1] == 'd' || bytes[1] == 'D'); }

}  // namespace

// The returned views point into `text`, which must outlive them. Empty text gives no lines, and
// "a\n" gives one, without an empty line after it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR counts as part of the line end only before an LF; on an unterminated last line it stays
    // in the text.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2) return invalid_encoding();  // the first line is an untrusted comment
  auto bytes = decode_line(lines[1], kKeyLineBytes);
  if (!bytes) return std::unexpected(bytes.error());
  if (!known_tag(*bytes)) return std::unexpected(std::string(kUnsupportedAlgorithmMessage));
  return MinisignPublicKey{.key_id = take<8>(*bytes, 2), .key = take<32>(*bytes, 10)};
}

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text) {
  // Line 1 is an untrusted comment; anything after line 4 is not signed and not read.
  const auto lines = split_lines(text);
  if (lines.size() < 4) return invalid_encoding();
  auto signature_line = decode_line(lines[1], kSignatureLineBytes);
  if (!signature_line) return std::unexpected(signature_line.error());
  if (!lines[2].starts_with(kTrustedCommentPrefix)) return invalid_encoding();
  // This line holds a bare signature, with no tag or key id before it.
  auto global_line = decode_line(lines[3], 64);
  if (!global_line) return std::unexpected(global_line.error());
  if (!known_tag(*signature_line)) return std::unexpected(std::string(kUnsupportedAlgorithmMessage));
  return MinisignSignature{
      .prehashed = (*signature_line)[1] == 'D',
      .key_id = take<8>(*signature_line, 2),
      .signature = take<64>(*signature_line, 10),
      .trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size())),
      .global_signature = take<64>(*global_line, 0),
  };
}

}  // namespace tamblin::updater
