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

// What every update command reads; shared with the tasks still running.
struct UpdateInputs {
  updater::UpdaterSettings settings;
  updater::BuildIdentity identity;
};

// What the commands work with, shared by every copy of the handler. Running
// tasks hold only the inputs, never the threads they run on: the last
// holder of those threads joins them, which a task cannot do itself.
struct ShellCommandInputs {
  std::shared_ptr<const UpdateInputs> update;
  std::shared_ptr<UpdateTasks> tasks;
};

struct ShellCommand {
  std::string_view name;
  // The capability whose pages may invoke it (see build_permissions.hpp).
  std::string_view capability;
  // Takes the request and answers it, now or later. The page's arguments are
  // never read: these commands take none.
  void (*run)(const ShellCommandInputs& inputs, platform::AppHandle& app, const platform::Responder& respond);
};

std::span<const ShellCommand> shell_commands();

}  // namespace tamblin
