#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <memory>

namespace tamblin::updater {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::expected<void, std::string> ensure_curl_initialised() {
  // Runs once per process; static initialisation is thread-safe.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(result)));
  return {};
}

// Per-request state the callbacks fill in.
struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  long last_complete_status = 0;  // status of the last header block fully received
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.last_complete_status = status;
  }
  return size * count;
}

// A final response is one curl will not follow: anything but 1xx and 3xx.
bool is_final(long status) { return status >= 200 && !(status >= 300 && status <= 399); }

std::string detail(CURLcode code, const char* error_buffer) {
  return error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace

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

  Transfer transfer;
  transfer.handle = handle.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  const char* protocols = options.allow_plain_http ? "http,https" : "https";
  CURL* h = handle.get();
  const CURLcode settings[] = {
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer),
      curl_easy_setopt(h, CURLOPT_URL, url_text.c_str()),
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L),
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols),
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols),
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L),
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()),
      // Worker threads must not be interrupted by signals from name lookups.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body),
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer),
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header),
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer),
  };
  for (const CURLcode code : settings) {
    if (code != CURLE_OK) return setup_failure(curl_easy_strerror(code));
  }

  const CURLcode result = curl_easy_perform(h);
  if (result == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{.status = status, .body = std::move(transfer.body), .body_error = {}};
  }
  // Once a final status has arrived the failure is in the body, not the request.
  if (result != CURLE_TOO_MANY_REDIRECTS && is_final(transfer.last_complete_status)) {
    return HttpResponse{
        .status = transfer.last_complete_status,
        .body = std::move(transfer.body),
        .body_error = "error reading the response body: " + detail(result, error_buffer),
    };
  }
  return std::unexpected(HttpFailure{
      HttpFailureKind::send, "error sending request for url (" + url_text + "): " + detail(result, error_buffer)});
}

}  // namespace tamblin::updater
