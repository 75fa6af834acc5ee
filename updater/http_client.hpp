// One HTTPS GET through libcurl, answered with the status and body or with
// the client's error text. Used for manifests and archive downloads. The
// status is judged from the headers: the body of an answer outside 200 to
// 299 is never read.
#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamblin::updater {

// Bounds on one request; a zero time is no limit. The updater's own values
// are its NetworkLimits.
struct HttpLimits {
  std::chrono::milliseconds connect_timeout{0};  // zero: curl's own (300 s)
  std::chrono::milliseconds stall_time{0};
  std::size_t stall_min_bytes = 1;
  std::chrono::milliseconds total_time{0};
  std::size_t max_body = std::numeric_limits<std::size_t>::max();
  std::string_view subject = "response";  // what is fetched, for the texts
};

struct HttpOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Without it only "https" is spoken, redirects included, so a redirect
  // cannot downgrade a request to plain HTTP.
  bool allow_plain_http = false;
  HttpLimits limits;
  // The way out: "" direct, a proxy URL, or unset for libcurl's own choice
  // (the proxy environment variables).
  std::optional<std::string> proxy;
};

struct HttpResponse {
  long status = 0;
  std::string body;        // empty for a status outside 200 to 299
  std::string body_error;  // set when the response arrived but its body broke off or broke a limit
};

enum class HttpFailureKind {
  setup,  // the client could not be prepared
  send,   // no response: connection, TLS, redirect failure, or silence
};

struct HttpFailure {
  HttpFailureKind kind;
  std::string message;
};

inline constexpr long kMaxRedirects = 10;
// More header bytes than this in one answer are refused.
inline constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

std::expected<HttpResponse, HttpFailure> http_get(std::string_view url, const HttpOptions& options);

// "2 MiB" or "256 KiB" for whole units, else "<n> bytes".
std::string describe_size(std::size_t bytes);

}  // namespace tamblin::updater
