/*
 * Picks a media type in two stages: the leading bytes are matched against a signature table, and
 * if none fits, the text after the path's last dot is looked up, with "text/html" as the last
 * resort. Both tables are scanned from the top and the first match wins, so the order of the
 * signatures matters. The returned views point at string literals and so outlive the path and body
 * passed in.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>

namespace tamblin::assets {
namespace {

using namespace std::string_view_literals;

struct Signature {
  std::size_t offset;
  // Magic with NUL bytes needs the sv suffix. As a plain C string the icon magic would end at its
  // first byte, and an empty magic matches every body long enough for its offset.
  std::string_view magic;
  std::string_view media_type;
  // A second mark some containers carry further in ("RIFF" holds many kinds).
  std::size_t sub_offset = 0;
  // Empty means that the first mark alone decides.
  std::string_view sub_magic = {};
};

// More specific entries come before the general ones they refine.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "RIFF"sv, "image/webp", 8, "WEBP"sv},
    Signature{0, "RIFF"sv, "audio/wav", 8, "WAVE"sv},
    Signature{0, "RIFF"sv, "video/x-msvideo", 8, "AVI "sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypqt  "sv, "video/quicktime"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "\x00\x61\x73\x6D"sv, "application/wasm"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
};

// The length test must come first, because substr throws when the offset lies past the end. A body
// too short for the mark simply does not match: "ftyp" at offset 4 needs 8 bytes.
bool has_at(std::string_view body, std::size_t offset, std::string_view magic) {
  return body.size() >= offset + magic.size() && body.substr(offset, magic.size()) == magic;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view media_type;
};

// Compared exactly, without the dot and in lower case, so "CSS" is unknown here.
constexpr std::array kExtensions{
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
    ExtensionType{"bin", "application/octet-stream"},
};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view body) {
  // "RIFF", four size bytes and "WAVE" fail the WebP entry at offset 8 and match the WAV one.
  // "ftypisom" at offset 4 passes over AVIF and QuickTime and lands on the general MP4 entry.
  const auto hit = std::ranges::find_if(kSignatures, [body](const Signature& s) {
    return has_at(body, s.offset, s.magic) &&
           (s.sub_magic.empty() || has_at(body, s.sub_offset, s.sub_magic));
  });
  if (hit == kSignatures.end()) return std::nullopt;
  return hit->media_type;
}

std::string_view content_type_for_extension(std::string_view path) {
  // "app.min.js" gives "js". The search covers the whole path, so "v1.2/readme" gives "2/readme",
  // which is unknown and falls back to "text/html".
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  const auto hit = std::ranges::find(kExtensions, extension, &ExtensionType::extension);
  return hit == kExtensions.end() ? "text/html" : hit->media_type;
}

std::string_view content_type(std::string_view path, std::string_view body) {
  if (!path.ends_with(".svg")) {
    // A sniffer that calls something plain text has not recognised a format.
    if (auto sniffed = sniff_content_type(body); sniffed && *sniffed != "text/plain") {
      return *sniffed;
    }
  }
  return content_type_for_extension(path);
}

}  // namespace tamblin::assets
