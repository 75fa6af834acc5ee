// Reading minisign public-key and signature files (already Base64-decoded
// from the settings and the manifest).
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::updater {

inline constexpr std::string_view kInvalidEncodingMessage = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithmMessage =
    "This signature algorithm is not supported by this implementation";

using KeyId = std::array<std::uint8_t, 8>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // tag "ED": signed over the BLAKE2b-512 digest of the file
  KeyId key_id{};
  Ed25519Signature signature{};
  std::string trusted_comment;
  Ed25519Signature global_signature{};  // over `signature` followed by `trusted_comment`
};

// Lines end with LF or CR LF; the last may have no line end.
std::vector<std::string_view> split_lines(std::string_view text);

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text);
std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text);

}  // namespace tamblin::updater
