/*
 * Parses an absolute URL with libcurl's URL API and returns its normalised text and scheme as
 * owned strings. parse_absolute_url sets the text on one handle, then get_part reads each piece
 * back from it. A failure becomes a message that quotes the input and gives the reason.
 */
#include "updater/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace tamblin::updater {

namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::expected<std::string, CURLUcode> get_part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  const CURLUcode code = curl_url_get(handle, part, &raw, 0);
  // The caller must release libcurl's string with curl_free. Owning it before the code is checked
  // covers both exits, and unique_ptr skips the deleter for null.
  std::unique_ptr<char, CurlTextDeleter> owned(raw);
  if (code != CURLUE_OK) return std::unexpected(code);
  return std::string(raw);
}

std::string error_text(std::string_view text, CURLUcode code) {
  return "invalid URL `" + std::string(text) + "`: " + curl_url_strerror(code);
}

}  // namespace

std::expected<ParsedUrl, std::string> parse_absolute_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) return std::unexpected("invalid URL `" + std::string(text) + "`: out of memory");
  // The parser takes a C string: an embedded NUL would silently cut the text.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(error_text(text, CURLUE_MALFORMED_INPUT));
  // A string_view need not end in NUL, so c_str() needs this copy. No default scheme is requested
  // below, so "example.com/a" is refused.
  const std::string owned(text);
  // Any scheme parses here; callers decide which schemes they accept.
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK)
    return std::unexpected(error_text(text, code));
  auto normalised = get_part(handle.get(), CURLUPART_URL);
  if (!normalised) return std::unexpected(error_text(text, normalised.error()));
  auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
  if (!scheme) return std::unexpected(error_text(text, scheme.error()));
  return ParsedUrl{std::move(*normalised), std::move(*scheme)};
}

}  // namespace tamblin::updater
