/*
 * Builds the options for a manifest request, fetches the manifest from the configured endpoints in
 * order and compares its version with the running one. The first manifest that read_manifest
 * accepts ends the search. A send failure or a refused manifest is remembered in last_error while
 * the next endpoint is tried, whereas a 204 answer, broken JSON or a body error settles the check
 * at once. With a manifest in hand, the entry for this machine is picked and handed out as an
 * UpdateCandidate.
 */
#include "updater/check.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "updater/manifest.hpp"
#include "updater/request_url.hpp"

namespace tamblin::updater {

namespace {

std::expected<nlohmann::json, std::string> parse_json_body(const std::string& body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("error decoding response body: ") + error.what());
  }
}

}  // namespace

HttpOptions request_options(const UpdateClient& client, std::string_view accept) {
  HttpOptions options;
  options.headers = client.extra_headers;
  // Header names compare without regard to case, so an extra header named `accept` also counts and
  // keeps the default from being sent beside it.
  const bool has_accept = std::ranges::any_of(
      options.headers, [](const auto& header) { return equals_ignoring_ascii_case(header.first, "Accept"); });
  if (!has_accept) options.headers.emplace_back("Accept", std::string(accept));
  options.headers.emplace_back("User-Agent", "tamblin-updater/" + client.identity.current_version.to_string());
  options.accept_invalid_certs = client.settings.dangerous_accept_invalid_certs;
  options.accept_invalid_hostnames = client.settings.dangerous_accept_invalid_hostnames;
  options.allow_plain_http = client.settings.dangerous_insecure_transport_protocol;
  options.limits.connect_timeout = client.settings.network.connect_timeout;
  options.limits.stall_time = client.settings.network.stall_time;
  options.limits.stall_min_bytes = client.settings.network.stall_min_bytes;
  return options;
}

std::expected<std::optional<UpdateCandidate>, std::string> check_for_update(const UpdateClient& client) {
  HttpOptions options = request_options(client, "application/json");
  const NetworkLimits& limits = client.settings.network;
  options.limits.total_time = limits.manifest_time;
  options.limits.max_body = limits.max_manifest_bytes;
  options.limits.subject = "the update manifest";
  std::optional<std::string> last_error;
  std::optional<Manifest> manifest;

  for (const auto& endpoint : client.endpoints) {
    auto url = request_url(endpoint, client.identity);
    if (!url) return std::unexpected(url.error());

    // The options are shared by all rounds of the loop, so the proxy has to be set anew for each
    // URL.
    options.proxy = curl_proxy_for(*url, client.settings.proxies, process_environment);
    auto response = http_get(*url, options);
    if (!response) {
      // A setup failure comes from building the transfer, before anything is sent, so the check
      // ends here; a send failure moves on to the next endpoint.
      if (response.error().kind == HttpFailureKind::setup) return std::unexpected(response.error().message);
      last_error = response.error().message;
      continue;
    }
    // Other statuses leave the last error as it was.
    if (response->status < 200 || response->status > 299) continue;
    if (response->status == 204) return std::nullopt;
    if (!response->body_error.empty()) return std::unexpected(response->body_error);

    auto document = parse_json_body(response->body);
    if (!document) return std::unexpected(document.error());
    auto read = read_manifest(*document);
    if (read) {
      // Clears what earlier endpoints left behind: if the first was unreachable and the second
      // delivers, the test after the loop would otherwise still report the first one's error.
      last_error.reset();
      manifest = std::move(*read);
      break;
    }
    last_error = read.error();
  }

  if (last_error) return std::unexpected(*last_error);
  // Reached only when no endpoint is configured or all of them answered with a status outside 200
  // to 299.
  if (!manifest) return std::unexpected(std::string(kNoValidManifestMessage));

  const bool newer = manifest->version > client.identity.current_version;
  // A manifest without an entry for this machine fails the check even when
  // there is nothing newer in it.
  const auto keys = target_keys(client.identity.target, client.identity.arch, client.identity.bundle_type);
  auto entry = choose_platform_entry(*manifest, keys);
  if (!entry) return std::unexpected(entry.error());
  if (!newer) return std::nullopt;

  return UpdateCandidate{
      .version = manifest->version.to_string(),
      .current_version = client.identity.current_version.to_string(),
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .notes = std::move(manifest->notes),
      .pub_date = manifest->pub_date,
      .target = client.identity.target,
      .settings = client.settings,
  };
}

}  // namespace tamblin::updater
