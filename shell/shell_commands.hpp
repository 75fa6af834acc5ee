// The shell's own page commands, in one table: each name with the work it
// does and the pages it is granted to. The command handler and this build's
// permission grants both read it, so a command cannot exist without a grant
// or be granted without a handler.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "platform/app.hpp"
#include "shell/update_tasks.hpp"
#include "updater/request_url.hpp"
#include "updater/settings.hpp"

namespace tamblin {

// What the commands work with; shared by every copy of the handler and by
// the tasks still running, for as long as the application lives.
struct ShellCommandInputs {
  updater::UpdaterSettings settings;
  updater::BuildIdentity identity;
  std::shared_ptr<UpdateTasks> tasks = std::make_shared<UpdateTasks>();
};

struct ShellCommand {
  std::string_view name;
  // The capability whose pages may invoke it (see build_permissions.hpp).
  std::string_view capability;
  // Takes the request and answers it, now or later. The page's arguments are
  // never read: these commands take none.
  void (*run)(const std::shared_ptr<const ShellCommandInputs>& inputs, platform::AppHandle& app,
              const platform::Responder& respond);
};

std::span<const ShellCommand> shell_commands();

}  // namespace tamblin
