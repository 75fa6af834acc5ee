// The update check: asks each endpoint in turn for the update manifest and
// decides whether it names a newer release for this machine. Blocking; the
// caller runs it off the main thread. Keeps nothing between calls.
#pragma once
#include <expected>
#include <optional>
#include <string>

#include "updater/http_client.hpp"
#include "updater/rfc3339.hpp"
#include "updater/settings.hpp"
#include "updater/update_client.hpp"

namespace tamblin::updater {

struct UpdateCandidate {
  std::string version;  // canonical text
  std::string current_version;
  std::string download_url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::string target;
  UpdaterSettings settings;  // for the verification key and the TLS flags
};

inline constexpr std::string_view kNoValidManifestMessage = "Could not fetch a valid release JSON from the remote";

// Request options shared by manifest requests and downloads: the client's
// extra headers, then Accept (unless given) and the User-Agent, the TLS flags
// and the connect and stall limits. Plain HTTP (redirects included) only with
// dangerousInsecureTransportProtocol: the manifest is not signed, so a
// redirect must not be able to move it off TLS. A download is checked by its
// signature and may widen this for its own URL.
HttpOptions request_options(const UpdateClient& client, std::string_view accept);

// No value: nothing newer to install.
std::expected<std::optional<UpdateCandidate>, std::string> check_for_update(const UpdateClient& client);

}  // namespace tamblin::updater
