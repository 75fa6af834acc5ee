/*
 * Decides whether an archive matches its signature under the configured public key. Both texts are
 * decoded and parsed, their key ids compared, and then two Ed25519 checks run: one over the
 * archive or its digest, one over the signature joined with the trusted comment. Every failing
 * step returns at once, so success means that all of them passed.
 */
#include "updater/signature.hpp"

#include <sodium.h>

#include "updater/base64.hpp"
#include "updater/minisign_format.hpp"
#include "base/utf8.hpp"

namespace tamblin::updater {

namespace {

// Both texts come from the release tooling as Base64 of a text file.
std::expected<std::string, std::string> decode_text(std::string_view base64_text) {
  auto bytes = decode_base64(base64_text);
  if (!bytes) return std::unexpected(bytes.error());
  if (!is_valid_utf8(*bytes)) {
    return std::unexpected("The text `" + std::string(base64_text) +
                           "` could not be decoded: it should be a valid Base64 string holding UTF-8 text. The "
                           "signature must be the contents of the `.sig` file produced when the release was "
                           "built, as a string.");
  }
  return std::move(*bytes);
}

bool verifies(const Ed25519Signature& signature, std::span<const unsigned char> message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

std::expected<void, std::string> verify_update_signature(std::span<const unsigned char> archive,
                                                         std::string_view signature_text,
                                                         std::string_view pubkey_text) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");

  auto key_text = decode_text(pubkey_text);
  if (!key_text) return std::unexpected(key_text.error());
  auto key = read_minisign_public_key(*key_text);
  if (!key) return std::unexpected(key.error());

  auto signature_file = decode_text(signature_text);
  if (!signature_file) return std::unexpected(signature_file.error());
  auto signature = read_minisign_signature(*signature_file);
  if (!signature) return std::unexpected(signature.error());

  // The key id is only a label: comparing it gives a clearer message for a wrong key, while the
  // proof lies in the checks below.
  if (signature->key_id != key->key_id) return std::unexpected(std::string(kDifferentKeyMessage));

  // "ED" signs the digest, so the archive is read once either way.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  // A view, not a copy: `digest` is declared outside the branch so that it still exists when the
  // view is read.
  std::span<const unsigned char> signed_data = archive;
  if (signature->prehashed) {
    // Unkeyed BLAKE2b at its full 64 bytes. The output length enters the hash itself, so a shorter
    // digest would not be a prefix of this one.
    crypto_generichash(digest.data(), digest.size(), archive.data(), archive.size(), nullptr, 0);
    signed_data = digest;
  }
  if (!verifies(signature->signature, signed_data, *key))
    return std::unexpected(std::string(kVerificationFailedMessage));

  // The first signature does not cover the trusted comment. This one signs the 64 raw signature
  // bytes followed by the comment without its prefix, which ties the comment to this very
  // signature.
  std::vector<unsigned char> global_message(signature->signature.begin(), signature->signature.end());
  global_message.insert(global_message.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
  if (!verifies(signature->global_signature, global_message, *key))
    return std::unexpected(std::string(kVerificationFailedMessage));
  return {};
}

}  // namespace tamblin::updater
