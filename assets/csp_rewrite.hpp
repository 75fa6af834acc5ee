// Adding the packaged script hashes to a configured content security policy.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace tamblin::assets {

// Appends each hash expression that is not yet listed to the policy's
// script-src directive. A policy without script-src comes back unchanged in
// meaning: adding the directive would narrow what default-src allows.
// Directives are rejoined with "; ".
std::string add_script_hashes(std::string_view policy, std::span<const std::string_view> hashes);

}  // namespace tamblin::assets
