/*
 * Holds the table of update commands and the functions behind it. Checking and installing hand
 * their work to the update tasks, which answer the page when the work ends. Restarting goes
 * straight to the application and leaves its responder unused.
 */
#include "shell/shell_commands.hpp"

#include "updater/check_command.hpp"
#include "updater/install_command.hpp"
#include "updater/restart_program.hpp"

namespace tamblin {
namespace {

constexpr std::string_view kServicePages = "service-pages";

// The new version's text, or null when there is nothing newer.
void check_update(const ShellCommandInputs& inputs, platform::AppHandle&, const platform::Responder& respond) {
  // The work captures the shared inputs and not the tasks object, so the settings and identity
  // stay alive for as long as it runs.
  inputs.tasks->run(
      [update = inputs.update]() -> UpdateTasks::Outcome {
        auto outcome = updater::check_update_command(update->settings, update->identity);
        if (!outcome) return std::unexpected(outcome.error());
        // Finding nothing newer is a success that carries null; only a failed check rejects the
        // request.
        return *outcome ? nlohmann::json(**outcome) : nlohmann::json(nullptr);
      },
      respond);
}

// True once an update is installed, false when there was none.
void install_update(const ShellCommandInputs& inputs, platform::AppHandle&, const platform::Responder& respond) {
  inputs.tasks->run_once_at_a_time(
      [update = inputs.update]() -> UpdateTasks::Outcome {
        auto outcome = updater::install_update_command(update->settings, update->identity);
        if (!outcome) return std::unexpected(outcome.error());
        return nlohmann::json(*outcome);
      },
      respond);
}

// Never answers: the process is replaced.
void restart(const ShellCommandInputs& inputs, platform::AppHandle& app, const platform::Responder&) {
  app.restart(updater::program_to_restart(inputs.update->identity.app_id));
}

// Each row pairs a page-visible name with its capability and function; a new command needs its row
// here.
constexpr ShellCommand kShellCommands[] = {
    {"tamblin_check_update", kServicePages, check_update},
    {"tamblin_install_update", kServicePages, install_update},
    {"tamblin_restart", kServicePages, restart},
};

}  // namespace

std::span<const ShellCommand> shell_commands() { return kShellCommands; }

}  // namespace tamblin
