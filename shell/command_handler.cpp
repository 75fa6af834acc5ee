#include "shell/command_handler.hpp"

#include "config/semver.hpp"
#include "updater/check_command.hpp"
#include "updater/install_command.hpp"
#include "updater/restart_program.hpp"

namespace tamblin {
namespace {

// Both update commands talk to the update server, and installing blocks its
// worker: they run off the main thread and answer when they end.
template <typename Work>
void run_update_task(platform::AppHandle& app, std::shared_ptr<const UpdaterService> updater, std::string version,
                     platform::Responder respond, Work work) {
  app.spawn([updater = std::move(updater), version = std::move(version), respond = std::move(respond), work] {
    auto current = parse_semver(version);
    if (!current) {
      respond.reject(current.error());
      return;
    }
    auto outcome = work(updater->settings(), *current);
    if (!outcome)
      respond.reject(outcome.error());
    else
      respond.resolve(*outcome);
  });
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
  return [updater = std::move(updater), version = std::move(current_version)](
             platform::AppHandle& app, const platform::CommandRequest& request, const platform::Responder& respond) {
    // The page's arguments are never read: these commands take none.
    if (request.name == "tamblin_restart") app.restart(updater::program_to_restart());
    if (request.name == "tamblin_check_update") {
      run_update_task(app, updater, version, respond, check);
      return true;
    }
    if (request.name == "tamblin_install_update") {
      run_update_task(app, updater, version, respond, install);
      return true;
    }
    return false;
  };
}

}  // namespace tamblin
