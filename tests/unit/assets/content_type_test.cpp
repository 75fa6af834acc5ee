#include "assets/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

#include "asset_fixture.hpp"

namespace tamblin::assets {
namespace {

using namespace std::string_literals;

struct TypeCase {
  std::string path;
  std::string body;
  std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.path << " -> " << c.expected; }

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsSignatureThenExtension) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(content_type(c.path, c.body), c.expected);
}

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentType,
    ::testing::Values(
        // The leading bytes win over the extension...
        TypeCase{"image.png", kPng, "image/png"},
        TypeCase{"notes.txt", kPng, "image/png"},
        TypeCase{"photo", "\xff\xd8\xff\xe0\0\x10JFIF"s, "image/jpeg"},
        TypeCase{"a.gif", "GIF89a\x01\0"s, "image/gif"},
        TypeCase{"a.webp", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        TypeCase{"favicon.ico", "\0\0\x01\0\x01\0"s, "image/vnd.microsoft.icon"},
        TypeCase{"clip.mp4", "\0\0\0\x20" "ftypisom"s, "video/mp4"},
        TypeCase{"doc", "%PDF-1.7\n", "application/pdf"},
        TypeCase{"bundle.js", "PK\x03\x04\x14\0"s, "application/zip"},
        TypeCase{"archive.tar.gz", "\x1f\x8b\x08\0"s, "application/gzip"},
        TypeCase{"font.css", "wOF2\0\x01\0\0"s, "font/woff2"},
        TypeCase{"font.woff", "wOFF\0\x01\0\0"s, "font/woff"},
        // ...except for SVG, whose text is read by its extension only.
        TypeCase{"logo.svg", kPng, "image/svg+xml"},
        TypeCase{"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        // Text formats carry no signature: the extension decides.
        TypeCase{"desktop.css", ":root { color: red; }", "text/css"},
        TypeCase{"theme.less", "", "text/css"},
        TypeCase{"theme.sass", "", "text/css"},
        TypeCase{"theme.styl", "", "text/css"},
        TypeCase{"table.csv", "a,b\n1,2\n", "text/csv"},
        TypeCase{"index.html", "<!doctype html><html></html>", "text/html"},
        TypeCase{"desktop.js", "(() => {})();", "text/javascript"},
        TypeCase{"module.mjs", "export {};", "text/javascript"},
        TypeCase{"data.json", "{\"a\":1}", "application/json"},
        TypeCase{"data.jsonld", "{}", "application/ld+json"},
        TypeCase{"letter.rtf", "{\\rtf1}", "application/rtf"},
        TypeCase{"readme.txt", "hello", "text/plain"},
        TypeCase{"blob.bin", "", "application/octet-stream"},
        TypeCase{"favicon.ico", "", "image/vnd.microsoft.icon"},
        TypeCase{"clip.mp4", "", "video/mp4"},
        // Unknown extension, or none: a route, served as a page.
        TypeCase{"settings", "", "text/html"},
        TypeCase{"page.xyz", "", "text/html"},
        TypeCase{"v1.2/route", "", "text/html"},
        TypeCase{"style.CSS", "", "text/html"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The sniffer must leave the shell's own text files to the extension table.
TEST(ContentSniffing, RecognisesNoneOfThePackagedTexts) {
  for (const char* name : {"index.html", "desktop.css", "desktop.js"}) {
    EXPECT_EQ(sniff_content_type(testing::configured_page(name)), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace tamblin::assets
