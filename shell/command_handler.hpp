// The handler of the shell's own page commands (shell_commands.hpp); every
// other name is left to the platform.
#pragma once
#include "platform/app.hpp"
#include "updater/request_url.hpp"
#include "updater/settings.hpp"

namespace tamblin {

platform::CommandHandler make_command_handler(updater::UpdaterSettings settings, updater::BuildIdentity identity);

}  // namespace tamblin
