#include "shell/command_handler.hpp"

#include <memory>

#include "shell/update_tasks.hpp"
#include "updater/check_command.hpp"
#include "updater/install_command.hpp"
#include "updater/restart_program.hpp"

namespace tamblin {
namespace {

// The inputs every update command reads; shared by the handler's copies and
// their running tasks, read-only.
struct UpdateInputs {
  updater::UpdaterSettings settings;
  updater::BuildIdentity identity;
};

using UpdateWork = std::expected<nlohmann::json, std::string> (*)(const UpdateInputs&);

UpdateTasks::Work update_work(std::shared_ptr<const UpdateInputs> inputs, UpdateWork work) {
  return [inputs = std::move(inputs), work]() -> UpdateTasks::Outcome { return work(*inputs); };
}

// The new version's text, or null when there is nothing newer.
std::expected<nlohmann::json, std::string> check(const UpdateInputs& inputs) {
  auto outcome = updater::check_update_command(inputs.settings, inputs.identity);
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome ? nlohmann::json(**outcome) : nlohmann::json(nullptr);
}

// True once an update is installed, false when there was none.
std::expected<nlohmann::json, std::string> install(const UpdateInputs& inputs) {
  auto outcome = updater::install_update_command(inputs.settings, inputs.identity);
  if (!outcome) return std::unexpected(outcome.error());
  return nlohmann::json(*outcome);
}

}  // namespace

platform::CommandHandler make_command_handler(updater::UpdaterSettings settings, updater::BuildIdentity identity) {
  // Shared by every copy of the handler; live as long as the application.
  auto inputs = std::make_shared<const UpdateInputs>(UpdateInputs{std::move(settings), std::move(identity)});
  auto tasks = std::make_shared<UpdateTasks>();
  return [inputs, tasks](platform::AppHandle& app, const platform::CommandRequest& request,
                         const platform::Responder& respond) {
    // The page's arguments are never read: these commands take none.
    if (request.name == "tamblin_restart") app.restart(updater::program_to_restart(inputs->identity.app_id));
    if (request.name == "tamblin_check_update") {
      tasks->run(update_work(inputs, check), respond);
      return true;
    }
    if (request.name == "tamblin_install_update") {
      tasks->run_once_at_a_time(update_work(inputs, install), respond);
      return true;
    }
    return false;
  };
}

}  // namespace tamblin
