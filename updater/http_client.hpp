// One HTTPS GET through libcurl, answered with the status and whole body or
// with the client's error text. Used for manifests and archive downloads.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamblin::updater {

struct HttpOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Without it only "https" is spoken, redirects included, so a redirect
  // cannot downgrade a request to plain HTTP.
  bool allow_plain_http = false;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string body_error;  // set when the response arrived but its body broke off
};

enum class HttpFailureKind {
  setup,  // the client could not be prepared
  send,   // no response: connection, TLS or redirect failure
};

struct HttpFailure {
  HttpFailureKind kind;
  std::string message;
};

inline constexpr long kMaxRedirects = 10;

std::expected<HttpResponse, HttpFailure> http_get(std::string_view url, const HttpOptions& options);

}  // namespace tamblin::updater
