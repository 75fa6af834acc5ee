// Fetching the update archive named by an update candidate, whole, into
// memory, never more than the archive size limit.
#pragma once
#include <expected>
#include <string>

#include "updater/check.hpp"
#include "updater/update_client.hpp"

namespace tamblin::updater {

// The archive bytes, as received. Blocking; the caller runs it off the main
// thread. Fails with the HTTP client's error text, or with
// download_status_message for a status outside 200 to 299.
std::expected<std::string, std::string> download_update_archive(const UpdateClient& client,
                                                                 const UpdateCandidate& candidate);

}  // namespace tamblin::updater
