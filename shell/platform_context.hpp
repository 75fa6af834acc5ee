// Between the configuration and the platform: what the platform is built
// from, in its own terms, and the checks it calls back into.
#pragma once
#include <memory>

#include "config/generated_context.hpp"
#include "platform/context.hpp"

namespace tamblin {

// The permission table's decision as the platform asks for it.
platform::AccessCheck make_access_check(std::shared_ptr<const permissions::PermissionTable> table);

// What the platform needs from the generated context.
platform::Context platform_context(const config::GeneratedContext& context);

}  // namespace tamblin
