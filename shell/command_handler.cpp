/*
 * Looks a page command up by name in the shell's table and runs it with inputs prepared once, when
 * the handler is made.
 */
#include "shell/command_handler.hpp"

#include <algorithm>
#include <memory>

#include "shell/shell_commands.hpp"

namespace tamblin {

platform::CommandHandler make_command_handler(updater::UpdaterSettings settings, updater::BuildIdentity identity) {
  // Held by shared pointers, so copies of the handler work on the same settings and the same
  // UpdateTasks.
  ShellCommandInputs inputs{
      .update = std::make_shared<const UpdateInputs>(UpdateInputs{std::move(settings), std::move(identity)}),
      .tasks = std::make_shared<UpdateTasks>(),
  };
  return [inputs = std::move(inputs)](platform::AppHandle& app, const platform::CommandRequest& request,
                  const platform::Responder& respond) {
    auto commands = shell_commands();
    auto command = std::ranges::find(commands, request.name, &ShellCommand::name);
    if (command == commands.end()) return false;
    command->run(inputs, app, respond);
    // Says that the command was found, not that it succeeded; run is handed respond for the
    // answer.
    return true;
  };
}

}  // namespace tamblin
