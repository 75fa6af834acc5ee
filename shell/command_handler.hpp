// The shell's own page commands: tamblin_check_update, tamblin_install_update
// and tamblin_restart. Every other name is left to the platform.
#pragma once
#include <memory>
#include <string>

#include "platform/app.hpp"
#include "shell/updater_service.hpp"

namespace tamblin {

platform::CommandHandler make_command_handler(std::shared_ptr<const UpdaterService> updater,
                                              std::string current_version);

}  // namespace tamblin
