#include "shell/command_handler.hpp"

#include "config/semver.hpp"
#include "shell/update_tasks.hpp"
#include "updater/check_command.hpp"
#include "updater/install_command.hpp"
#include "updater/restart_program.hpp"

namespace tamblin {
namespace {

using UpdateWork = std::expected<nlohmann::json, std::string> (*)(const updater::UpdaterSettings&, const SemVer&);

// The update work as its task runs it: the current version parsed, then the
// command's own step.
UpdateTasks::Work update_work(std::shared_ptr<const UpdaterService> updater, std::string version, UpdateWork work) {
  return [updater = std::move(updater), version = std::move(version), work]() -> UpdateTasks::Outcome {
    auto current = parse_semver(version);
    if (!current) return std::unexpected(current.error());
    return work(updater->settings(), *current);
  };
}

// The new version's text, or null when there is nothing newer.
std::expected<nlohmann::json, std::string> check(const updater::UpdaterSettings& settings, const SemVer& current) {
  auto outcome = updater::check_update_command(settings, current);
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome ? nlohmann::json(**outcome) : nlohmann::json(nullptr);
}

// True once an update is installed, false when there was none.
std::expected<nlohmann::json, std::string> install(const updater::UpdaterSettings& settings, const SemVer& current) {
  auto outcome = updater::install_update_command(settings, current);
  if (!outcome) return std::unexpected(outcome.error());
  return nlohmann::json(*outcome);
}

}  // namespace

platform::CommandHandler make_command_handler(std::shared_ptr<const UpdaterService> updater,
                                              std::string current_version) {
  // Shared by every copy of the handler; lives as long as the application.
  auto tasks = std::make_shared<UpdateTasks>();
  return [updater = std::move(updater), version = std::move(current_version), tasks](
             platform::AppHandle& app, const platform::CommandRequest& request, const platform::Responder& respond) {
    // The page's arguments are never read: these commands take none.
    if (request.name == "tamblin_restart") app.restart(updater::program_to_restart());
    if (request.name == "tamblin_check_update") {
      tasks->run(update_work(updater, version, check), respond);
      return true;
    }
    if (request.name == "tamblin_install_update") {
      tasks->run_once_at_a_time(update_work(updater, version, install), respond);
      return true;
    }
    return false;
  };
}

}  // namespace tamblin
