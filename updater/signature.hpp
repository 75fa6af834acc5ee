// Proves that an update archive was signed with the configured minisign key.
#pragma once
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tamblin::updater {

inline constexpr std::string_view kDifferentKeyMessage =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailedMessage = "The signature verification failed";

// `signature_text` and `pubkey_text` are the Base64 texts of the manifest
// entry and of the `pubkey` setting. Pure; safe to run on any thread.
std::expected<void, std::string> verify_update_signature(std::span<const unsigned char> archive,
                                                         std::string_view signature_text, std::string_view pubkey_text);

}  // namespace tamblin::updater
