#include "shell/command_handler.hpp"

#include "config/semver.hpp"
#include "updater/check_command.hpp"
#include "updater/install_command.hpp"

namespace tamblin {
namespace {

// Runs off the main thread: the check talks to the update server.
void check_update(platform::AppHandle& app, std::shared_ptr<const UpdaterService> updater, std::string version,
                  platform::Responder respond) {
  app.spawn([updater = std::move(updater), version = std::move(version), respond = std::move(respond)] {
    auto current = parse_semver(version);
    if (!current) {
      respond.reject(current.error());
      return;
    }
    auto outcome = updater::check_update_command(updater->settings(), *current);
    if (!outcome)
      respond.reject(outcome.error());
    else if (*outcome)
      respond.resolve(**outcome);
    else
      respond.resolve(nullptr);
  });
}

// Runs off the main thread: it downloads, and installing blocks its worker.
void install_update(platform::AppHandle& app, std::shared_ptr<const UpdaterService> updater, std::string version,
                    platform::Responder respond) {
  app.spawn([updater = std::move(updater), version = std::move(version), respond = std::move(respond)] {
    auto current = parse_semver(version);
    if (!current) {
      respond.reject(current.error());
      return;
    }
    auto outcome = updater::install_update_command(updater->settings(), *current);
    if (!outcome)
      respond.reject(outcome.error());
    else
      respond.resolve(*outcome);
  });
}

}  // namespace

platform::CommandHandler make_command_handler(std::shared_ptr<const UpdaterService> updater,
                                              std::string current_version) {
  return [updater = std::move(updater), version = std::move(current_version)](
             platform::AppHandle& app, const platform::CommandRequest& request, const platform::Responder& respond) {
    // The page's arguments are never read: these commands take none.
    if (request.name == "tamblin_restart") app.restart();
    if (request.name == "tamblin_check_update") {
      check_update(app, updater, version, respond);
      return true;
    }
    if (request.name == "tamblin_install_update") {
      install_update(app, updater, version, respond);
      return true;
    }
    return false;
  };
}

}  // namespace tamblin
