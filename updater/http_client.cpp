/*
 * Performs one blocking HTTP GET through libcurl and keeps size, time and speed limits that are
 * enforced from curl's callbacks. http_get sets up the handle and a Transfer on its stack;
 * on_header, on_body and on_progress work on that record during curl_easy_perform, and a callback
 * that wants to end the transfer notes the reason in stop before the value it returns makes curl
 * abort. Afterwards http_get reads stop, the curl result and the last complete status to tell an
 * answer, a broken body and a failed request apart.
 */
#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include "base/ascii.hpp"

namespace tamblin::updater {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The result is kept, so a failed initialisation is reported again to each later request without
// another try.
std::expected<void, std::string> ensure_curl_initialised() {
  // Runs once per process; static initialisation is thread-safe.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(result)));
  return {};
}

// An announced 100 MiB reserves only these 16 MiB at first; the string grows on its own after
// that.
constexpr std::size_t kReserveAhead = std::size_t{16} << 20;

// Why the transfer was stopped from one of the callbacks.
enum class Stop { none, status_only, stalled, too_slow, too_large, longer_than_announced, headers_too_large };

// Per-request state the callbacks fill in.
struct Transfer {
  CURL* handle = nullptr;
  const HttpLimits* limits = nullptr;
  bool tls = true;
  std::string body;
  // Stays 0 until a header block is complete, which is how http_get knows that a failure came
  // before there was an answer.
  long last_complete_status = 0;  // status of the last header block fully received
  std::optional<std::size_t> announced_length;  // Content-Length of the current header block
  std::size_t body_cap = 0;                      // the limit, or the announced length when smaller
  // Adds up over the whole transfer, redirects included, and is not reset per response, so a chain
  // of answers shares one allowance.
  std::size_t header_bytes = 0;
  std::size_t received = 0;  // header and body bytes, for the stall check
  Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> window_start;  // set once connected
  std::size_t window_received = 0;
  Stop stop = Stop::none;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The whole text must be one decimal number that fits: `12x`, an empty text or an overflow give no
// value, and the response is then treated as if no length had been announced.
std::optional<std::size_t> parse_length(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A final response is one curl will not follow: anything but 1xx and 3xx.
bool is_final(long status) { return status >= 200 && !(status >= 300 && status <= 399); }
bool is_success(long status) { return status >= 200 && status <= 299; }

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.received += length;
  // The body never exceeds body_cap, so the subtraction cannot wrap: with a cap of 100 and 90
  // bytes held, a piece of 11 is refused whole. Returning 0 for a non-empty piece makes curl give
  // up with a write error.
  if (length > transfer.body_cap - transfer.body.size()) {
    // A cap below max_body can only stem from Content-Length, which tells a server that sent more
    // than it promised from a body that is simply too big.
    transfer.stop = transfer.body_cap < transfer.limits->max_body ? Stop::longer_than_announced : Stop::too_large;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

// At the end of a final header block: the status and the announced length
// decide whether the body is wanted at all.
bool accept_final_headers(Transfer& transfer, long status) {
  // Stopping here is no failure: http_get turns status_only into a response with an empty body,
  // which saves fetching an error page.
  if (!is_success(status)) {
    transfer.stop = Stop::status_only;
    return false;
  }
  transfer.body_cap = transfer.limits->max_body;
  if (transfer.announced_length) {
    if (*transfer.announced_length > transfer.limits->max_body) {
      transfer.stop = Stop::too_large;
      return false;
    }
    transfer.body_cap = *transfer.announced_length;
    // A promise is not yet a byte: reserve only a little ahead of the data.
    transfer.body.reserve(std::min<std::size_t>(*transfer.announced_length, kReserveAhead));
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.received += length;
  transfer.header_bytes += length;
  if (transfer.header_bytes > kMaxHeaderBytes) {
    transfer.stop = Stop::headers_too_large;
    return 0;
  }
  const std::string_view line(data, length);
  // A status line opens a new header block; without the reset, the length of a redirect's own body
  // could limit the body of the page it leads to.
  if (line.starts_with("HTTP/")) {
    transfer.announced_length.reset();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos &&
                                                equals_ignoring_ascii_case(line.substr(0, colon), "Content-Length")) {
    transfer.announced_length = parse_length(trim(line.substr(colon + 1)));
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // The empty line closes the header block, informational and redirect ones included. Only a
    // final block is judged, and a refusal aborts before its body is taken.
    transfer.last_complete_status = status;
    if (is_final(status) && !accept_final_headers(transfer, status)) return 0;
  }
  return length;
}

bool connected(const Transfer& transfer) {
  curl_off_t at = 0;
  // curl leaves the TLS time at 0 on a plain HTTP connection, so that case has to look at the TCP
  // connect time, or the stall check would never start.
  curl_easy_getinfo(transfer.handle, transfer.tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &at);
  return at > 0;
}

// Called by curl about once a second when idle, more often while bytes flow.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const HttpLimits& limits = *transfer.limits;
  const auto now = Clock::now();
  // Zero switches this limit off. It is looked at before the connection test below, so it covers
  // the connecting phase as well.
  if (limits.total_time.count() > 0 && now - transfer.started >= limits.total_time) {
    transfer.stop = Stop::too_slow;
    return 1;
  }
  // Bodies curl reads without handing them over (a followed redirect's)
  // count against the size limit too.
  if (downloaded > 0 && static_cast<std::size_t>(downloaded) > limits.max_body) {
    transfer.stop = Stop::too_large;
    return 1;
  }
  if (!transfer.window_start) {
    // The stall check starts once the handshakes are done; before that the
    // connect timeout applies.
    if (!connected(transfer)) return 0;
    transfer.window_start = now;
    transfer.window_received = transfer.received;
    return 0;
  }
  // Windows follow one another and do not slide: with a stall time of 10 seconds and a minimum of
  // 1000 bytes, a window that brought 999 is stalled, while 1000 opens the next one with the count
  // starting afresh.
  if (limits.stall_time.count() > 0 && now - *transfer.window_start >= limits.stall_time) {
    if (transfer.received - transfer.window_received < limits.stall_min_bytes) {
      transfer.stop = Stop::stalled;
      return 1;
    }
    transfer.window_start = now;
    transfer.window_received = transfer.received;
  }
  return 0;
}

std::string seconds(std::chrono::milliseconds time) {
  const auto count = time.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + (count == 1000 ? " second" : " seconds");
  return std::to_string(count) + " ms";
}

std::string capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The text for a transfer stopped by one of the limits.
std::string stop_text(const Transfer& transfer) {
  const HttpLimits& limits = *transfer.limits;
  switch (transfer.stop) {
    case Stop::stalled:
      return "the server sent less than " + describe_size(limits.stall_min_bytes) + " in " +
             seconds(limits.stall_time);
    case Stop::too_slow:
      return capitalised(limits.subject) + " did not arrive within " + seconds(limits.total_time);
    case Stop::too_large:
      if (transfer.announced_length && *transfer.announced_length > limits.max_body)
        return capitalised(limits.subject) + " is larger than the limit of " + describe_size(limits.max_body) +
               " (the server announced " + describe_size(*transfer.announced_length) + ")";
      return capitalised(limits.subject) + " is larger than the limit of " + describe_size(limits.max_body);
    case Stop::longer_than_announced:
      return capitalised(limits.subject) + " is longer than the " + describe_size(transfer.body_cap) +
             " its Content-Length announced";
    case Stop::headers_too_large:
      return "the server's headers are larger than " + describe_size(kMaxHeaderBytes);
    case Stop::none:
    case Stop::status_only:
      break;
  }
  return {};
}

std::string detail(CURLcode code, const char* error_buffer, const Transfer& transfer) {
  // A callback's reason goes first, since curl itself reports such a stop only as a write error or
  // an aborted callback.
  if (transfer.stop != Stop::none) return stop_text(transfer);
  if (code == CURLE_OPERATION_TIMEDOUT)  // the only curl timeout set is the connect one
    return "no connection within " + seconds(transfer.limits->connect_timeout);
  return error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace

// Only whole units are used, so nothing is rounded: 2097152 gives `2 MiB`, 1536 gives `1536
// bytes`.
std::string describe_size(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// There are three outcomes: a setup failure before anything is sent, a send failure when no final
// status arrived, and otherwise a response, whose body_error is filled when the body broke off
// after a final status. Redirects are followed within the one call.
std::expected<HttpResponse, HttpFailure> http_get(std::string_view url, const HttpOptions& options) {
  const auto setup_failure = [](std::string message) {
    return std::unexpected(HttpFailure{HttpFailureKind::setup, "error building the HTTP client: " + message});
  };
  if (auto initialised = ensure_curl_initialised(); !initialised) return setup_failure(initialised.error());
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return setup_failure("libcurl could not create a transfer");

  curl_slist* raw_list = nullptr;
  for (const auto& [name, value] : options.headers) {
    curl_slist* grown = curl_slist_append(raw_list, (name + ": " + value).c_str());
    if (!grown) {
      curl_slist_free_all(raw_list);
      return setup_failure("out of memory");
    }
    raw_list = grown;
  }
  std::unique_ptr<curl_slist, ListDeleter> header_list(raw_list);

  // The total time runs from this construction. curl holds a pointer to the record, which
  // therefore has to outlive curl_easy_perform.
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.limits = &options.limits;
  transfer.tls = !url.starts_with("http:");
  // Holds for a body that no final header block has capped, such as that of a 3xx answer without a
  // Location to follow.
  transfer.body_cap = options.limits.max_body;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  const char* protocols = options.allow_plain_http ? "http,https" : "https";
  CURL* h = handle.get();
  // A braced list is evaluated from left to right, so the error buffer is in place before the
  // other options. All are set before the first failure is looked for below.
  const CURLcode settings[] = {
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer),
      curl_easy_setopt(h, CURLOPT_URL, url_text.c_str()),
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L),
      options.proxy ? curl_easy_setopt(h, CURLOPT_PROXY, options.proxy->c_str()) : CURLE_OK,
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols),
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols),
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L),
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()),
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.limits.connect_timeout.count())),
      // Worker threads must not be interrupted by signals from name lookups.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body),
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer),
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header),
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer),
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress),
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer),
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L),
  };
  for (const CURLcode code : settings) {
    if (code != CURLE_OK) return setup_failure(curl_easy_strerror(code));
  }

  const CURLcode result = curl_easy_perform(h);
  // Comes before the look at result, because the deliberate stop in accept_final_headers makes
  // curl report an error.
  if (transfer.stop == Stop::status_only)
    return HttpResponse{.status = transfer.last_complete_status, .body = {}, .body_error = {}};
  if (result == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{.status = status, .body = std::move(transfer.body), .body_error = {}};
  }
  const std::string why = detail(result, error_buffer, transfer);
  // Once a final status has arrived the failure is in the body, not the request.
  if (result != CURLE_TOO_MANY_REDIRECTS && is_final(transfer.last_complete_status)) {
    // These texts are full sentences about the limit and stand alone; a stall or a lost connection
    // gets the prefix that names the body as the place.
    const bool limit = transfer.stop == Stop::too_large || transfer.stop == Stop::longer_than_announced ||
                       transfer.stop == Stop::too_slow;
    return HttpResponse{
        .status = transfer.last_complete_status,
        .body = {},
        .body_error = limit ? why : "error reading the response body: " + why,
    };
  }
  return std::unexpected(HttpFailure{HttpFailureKind::send, "error sending request for url (" + url_text + "): " + why});
}

}  // namespace tamblin::updater
