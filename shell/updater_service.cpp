/*
 * Keeps the parsed settings only when reading them succeeds; otherwise the error goes to the
 * caller.
 */
#include "shell/updater_service.hpp"

namespace tamblin {

std::expected<void, std::string> UpdaterService::initialize(const nlohmann::json& settings) {
  auto read = updater::read_updater_settings(settings);
  if (!read) return std::unexpected(read.error());
  settings_ = std::move(*read);
  return {};
}

}  // namespace tamblin
