#include "updater/download.hpp"

#include <utility>

#include "updater/http_client.hpp"
#include "updater/http_status.hpp"
#include "updater/url.hpp"

namespace tamblin::updater {

std::expected<std::string, std::string> download_update_archive(const UpdateClient& client,
                                                                 const UpdateCandidate& candidate) {
  HttpOptions options = request_options(client, "application/octet-stream");
  // No overall time limit: a slow link may take long, but never stall.
  options.limits.max_body = client.settings.network.max_archive_bytes;
  options.limits.subject = "the update archive";
  // The archive is checked against its signature before it is used, so a
  // manifest may name a plain-HTTP location. Only then is plain HTTP spoken;
  // an HTTPS download still may not be redirected off TLS.
  const auto location = parse_absolute_url(candidate.download_url);
  if (location && location->scheme == "http") options.allow_plain_http = true;

  options.proxy = curl_proxy_for(candidate.download_url, client.settings.proxies, process_environment);
  auto response = http_get(candidate.download_url, options);
  if (!response) return std::unexpected(response.error().message);
  if (response->status < 200 || response->status > 299)
    return std::unexpected(download_status_message(response->status));
  if (!response->body_error.empty()) return std::unexpected(response->body_error);
  return std::move(response->body);
}

}  // namespace tamblin::updater
