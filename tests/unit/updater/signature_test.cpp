// Verification of signatures made by the reference minisign tool at test time.
#include "updater/signature.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "test_support.hpp"
#include "updater/base64.hpp"
#include "updater/minisign_format.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;
using testing::encode_base64;
using testing::read_file;

constexpr std::string_view kTrustedComment = "timestamp:1714557600\tfile:tamblin.tar.gz\thashed";

// Key pairs and signatures made once for the suite with the reference tool.
struct Fixtures {
  testing::ScratchDirectory scratch;
  std::string archive;
  std::string key_file, other_key_file;         // public-key files
  std::string prehashed, legacy, by_other_key;  // signature files

  Fixtures() {
    const fs::path dir = scratch.path();
    std::mt19937 random(4);
    archive.resize(96 * 1024);
    for (char& byte : archive) byte = static_cast<char>(random());
    testing::write_file(dir / "tamblin.tar.gz", archive);
    for (const char* name : {"release", "other"}) {
      const std::string base = (dir / name).string();
      run({"-G", "-W", "-p", base + ".pub", "-s", base + ".key"});
    }
    const std::string file = (dir / "tamblin.tar.gz").string();
    const auto sign = [&](const char* key, const char* signature, bool legacy_format) {
      std::vector<std::string> args = {"-S",
                                       "-s",
                                       (dir / key).string(),
                                       "-m",
                                       file,
                                       "-x",
                                       (dir / signature).string(),
                                       "-t",
                                       std::string(kTrustedComment)};
      if (legacy_format) args.push_back("-l");
      run(args);
      return read_file(dir / signature);
    };
    prehashed = sign("release.key", "prehashed.minisig", false);
    legacy = sign("release.key", "legacy.minisig", true);
    by_other_key = sign("other.key", "other.minisig", false);
    key_file = read_file(dir / "release.pub");
    other_key_file = read_file(dir / "other.pub");
  }

  static void run(std::vector<std::string> args) {
    args.insert(args.begin(), TAMBLIN_TEST_MINISIGN);
    if (testing::run_program(args) != 0) throw std::runtime_error("minisign failed");
  }
};

const Fixtures& fixtures() {
  static const Fixtures made;
  return made;
}

std::expected<void, std::string> verify(std::string_view archive, std::string_view signature_file,
                                        std::string_view key_file) {
  return verify_update_signature(std::span(reinterpret_cast<const unsigned char*>(archive.data()), archive.size()),
                                 encode_base64(signature_file), encode_base64(key_file));
}

// Line `index` of a file, decoded from Base64, changed by `change`, encoded again.
std::string with_decoded_line(std::string_view file, std::size_t index,
                              const std::function<void(std::string&)>& change) {
  auto lines = split_lines(file);
  std::string bytes = *decode_base64(lines[index]);
  change(bytes);
  std::string out;
  const std::string encoded = encode_base64(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) out += std::string(i == index ? encoded : lines[i]) + "\n";
  return out;
}

std::string with_line(std::string_view file, std::size_t index, std::string_view replacement) {
  auto lines = split_lines(file);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += std::string(i == index ? replacement : lines[i]) + "\n";
  return out;
}

std::string first_lines(std::string_view file, std::size_t count) {
  auto lines = split_lines(file);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += std::string(lines[i]) + "\n";
  return out;
}

std::string with_crlf(std::string_view file) {
  std::string out;
  for (auto line : split_lines(file)) out += std::string(line) + "\r\n";
  return out;
}

TEST(UpdateSignature, ReferenceToolWritesBothTags) {
  const auto& f = fixtures();
  EXPECT_EQ(decode_base64(split_lines(f.prehashed)[1])->substr(0, 2), "ED");
  EXPECT_EQ(decode_base64(split_lines(f.legacy)[1])->substr(0, 2), "Ed");
  EXPECT_EQ(split_lines(f.prehashed)[2], "trusted comment: " + std::string(kTrustedComment));
}

struct VerifyCase {
  std::string name;
  std::string archive, signature, key;
  std::string error;  // empty: verifies
};

TEST(UpdateSignature, OutcomesAndMessages) {
  const auto& f = fixtures();
  const std::string invalid(kInvalidEncodingMessage), unsupported(kUnsupportedAlgorithmMessage),
      different_key(kDifferentKeyMessage), failed(kVerificationFailedMessage);
  std::string changed_archive = f.archive;
  changed_archive[12345] ^= 0x01;
  const auto set_tag = [](char second) { return [second](std::string& bytes) { bytes[0] = 'E', bytes[1] = second; }; };
  const auto truncate_by_one = [](std::string& bytes) { bytes.pop_back(); };
  const auto flip_last_byte = [](std::string& bytes) { bytes.back() ^= 0x01; };
  std::string comment_changed = f.prehashed;
  comment_changed[comment_changed.find("tamblin.tar.gz", comment_changed.find("trusted comment: "))] = 'T';
  const std::string other_key_id = decode_base64(split_lines(f.other_key_file)[1])->substr(2, 8);
  const std::string our_key_id = decode_base64(split_lines(f.key_file)[1])->substr(2, 8);

  const VerifyCase cases[] = {
      {"prehashed (ED)", f.archive, f.prehashed, f.key_file, ""},
      {"legacy (Ed)", f.archive, f.legacy, f.key_file, ""},
      {"CR LF line ends", f.archive, with_crlf(f.legacy), with_crlf(f.key_file), ""},
      {"last line without line end", f.archive, f.prehashed.substr(0, f.prehashed.size() - 1),
       f.key_file.substr(0, f.key_file.size() - 1), ""},
      {"key tagged ED", f.archive, f.prehashed, with_decoded_line(f.key_file, 1, set_tag('D')), ""},
      {"lines after the fourth are not read", f.archive, f.prehashed + "extra\n", f.key_file, ""},

      {"changed archive byte, ED", changed_archive, f.prehashed, f.key_file, failed},
      {"changed archive byte, Ed", changed_archive, f.legacy, f.key_file, failed},
      {"changed trusted comment", f.archive, comment_changed, f.key_file, failed},
      {"changed global signature", f.archive, with_decoded_line(f.prehashed, 3, flip_last_byte), f.key_file, failed},
      {"ED signature relabelled Ed", f.archive, with_decoded_line(f.prehashed, 1, set_tag('d')), f.key_file, failed},
      {"another key", f.archive, f.by_other_key, f.key_file, different_key},
      {"another key's signature under our key id", f.archive,
       with_decoded_line(f.by_other_key, 1, [&](std::string& b) { b.replace(2, 8, our_key_id); }), f.key_file, failed},
      {"signature without the comment line", f.archive, first_lines(f.prehashed, 3), f.key_file, invalid},
      {"key without its key line", f.archive, f.prehashed, first_lines(f.key_file, 1), invalid},
      {"signature line one byte short", f.archive, with_decoded_line(f.prehashed, 1, truncate_by_one), f.key_file,
       invalid},
      {"global signature one byte short", f.archive, with_decoded_line(f.prehashed, 3, truncate_by_one), f.key_file,
       invalid},
      {"key line one byte short", f.archive, f.prehashed, with_decoded_line(f.key_file, 1, truncate_by_one), invalid},
      {"comment line without its prefix", f.archive, with_line(f.prehashed, 2, "trusted comment:x"), f.key_file,
       invalid},
      {"comment line too short", f.archive, with_line(f.prehashed, 2, "trusted"), f.key_file, invalid},
      {"signature line not Base64", f.archive, with_line(f.prehashed, 1, "not*base64"), f.key_file, invalid},
      {"signature tag unknown", f.archive, with_decoded_line(f.prehashed, 1, set_tag('x')), f.key_file, unsupported},
      {"unknown tag, but a malformed line comes first", f.archive,
       with_decoded_line(with_decoded_line(f.prehashed, 1, set_tag('x')), 3, truncate_by_one), f.key_file, invalid},
      {"key tag unknown", f.archive, f.prehashed, with_decoded_line(f.key_file, 1, set_tag('x')), unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = verify(c.archive, c.signature, c.key);
    EXPECT_EQ(result ? std::string("verified") : result.error(), c.error.empty() ? "verified" : c.error);
  }
  EXPECT_NE(other_key_id, our_key_id);
}

TEST(UpdateSignature, OuterTextsMustBeStrictBase64OfUtf8) {
  const auto& f = fixtures();
  const auto archive = std::span(reinterpret_cast<const unsigned char*>(f.archive.data()), f.archive.size());
  const std::string signature = encode_base64(f.prehashed), key = encode_base64(f.key_file);
  ASSERT_TRUE(verify_update_signature(archive, signature, key));

  const std::string trailing_break = "invalid Base64: unexpected byte 0x0A at offset ";
  EXPECT_EQ(verify_update_signature(archive, signature + "\n", key),
            std::unexpected(trailing_break + std::to_string(signature.size())));
  EXPECT_EQ(verify_update_signature(archive, signature, key + "\n"),
            std::unexpected(trailing_break + std::to_string(key.size())));
  std::string unpadded = signature;
  while (unpadded.ends_with('=')) unpadded.pop_back();
  if (unpadded.size() != signature.size()) {
    EXPECT_EQ(verify_update_signature(archive, unpadded, key),
              std::unexpected(std::string("invalid Base64: the text is incomplete or wrongly padded")));
  }

  const std::string not_utf8 = encode_base64("untrusted comment: \xC3\x28\n");
  const auto result = verify_update_signature(archive, not_utf8, key);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The text `" + not_utf8 +
                                "` could not be decoded: it should be a valid Base64 string holding UTF-8 text. The "
                                "signature must be the contents of the `.sig` file produced when the release was "
                                "built, as a string.");
}

TEST(UpdateSignature, EmptyArchiveSignedByTheReferenceTool) {
  testing::ScratchDirectory scratch;
  const fs::path dir = scratch.path();
  testing::write_file(dir / "empty", "");
  Fixtures::run({"-G", "-W", "-p", (dir / "k.pub").string(), "-s", (dir / "k.key").string()});
  Fixtures::run({"-S", "-s", (dir / "k.key").string(), "-m", (dir / "empty").string()});
  EXPECT_TRUE(verify("", read_file(dir / "empty.minisig"), read_file(dir / "k.pub")));
}

}  // namespace
}  // namespace tamblin::updater
