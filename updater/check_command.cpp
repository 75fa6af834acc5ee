/*
 * Builds the update client, runs the check with it and reduces the outcome to the new version's
 * text, passing error texts on unchanged. The short overload supplies the cached path of the
 * running executable.
 */
#include "updater/check_command.hpp"

#include "updater/check.hpp"
#include "updater/executable_path.hpp"
#include "updater/update_client.hpp"

namespace tamblin::updater {

std::expected<std::optional<std::string>, std::string> check_update_command(
    const UpdaterSettings& settings, const BuildIdentity& identity,
    const std::expected<std::filesystem::path, std::string>& executable) {
  auto client = build_update_client(settings, identity, executable);
  if (!client) return std::unexpected(client.error());
  auto outcome = check_for_update(*client);
  if (!outcome) return std::unexpected(outcome.error());
  // Nothing newer is a success holding an empty optional, distinct from the error case above.
  if (!*outcome) return std::nullopt;
  return (*outcome)->version;
}

std::expected<std::optional<std::string>, std::string> check_update_command(const UpdaterSettings& settings,
                                                                            const BuildIdentity& identity) {
  return check_update_command(settings, identity, running_executable_path());
}

}  // namespace tamblin::updater
