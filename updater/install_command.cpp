/*
 * Runs one update from check to finished install, stopping at the first step that fails and
 * returning its error text. The client built from the settings feeds the check, the candidate
 * found there supplies the signature and key for the downloaded archive, and only bytes that pass
 * verification reach install_update_archive. The shorter overload fills in the running executable
 * and the system's administrator runner.
 */
#include "updater/install_command.hpp"

#include <span>

#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/executable_path.hpp"
#include "updater/install.hpp"
#include "updater/signature.hpp"
#include "updater/update_client.hpp"

namespace tamblin::updater {

std::expected<bool, std::string> install_update_command(
    const UpdaterSettings& settings, const BuildIdentity& identity,
    const std::expected<std::filesystem::path, std::string>& executable,
    const AdministratorRunner& run_as_administrator) {
  auto client = build_update_client(settings, identity, executable);
  if (!client) return std::unexpected(client.error());
  auto outcome = check_for_update(*client);
  if (!outcome) return std::unexpected(outcome.error());
  // The outer result tells whether the check worked, the inner one whether it found an update; an
  // empty inner one is success with nothing to do.
  if (!*outcome) return false;
  const UpdateCandidate& candidate = **outcome;

  auto archive = download_update_archive(*client, candidate);
  if (!archive) return std::unexpected(archive.error());
  const std::span bytes(reinterpret_cast<const unsigned char*>(archive->data()), archive->size());
  if (auto verified = verify_update_signature(bytes, candidate.signature, candidate.settings.pubkey); !verified)
    return std::unexpected(verified.error());

  // The archive and signature are views, so archive and outcome have to stay alive until the
  // install call returns.
  const VerifiedUpdate update{.archive = *archive,
                              .signature = candidate.signature,
                              .app_id = identity.app_id,
                              .installed_version = identity.current_version};
  if (auto installed = install_update_archive(update, client->installed_bundle, run_as_administrator); !installed)
    return std::unexpected(installed.error());
  return true;
}

std::expected<bool, std::string> install_update_command(const UpdaterSettings& settings,
                                                        const BuildIdentity& identity) {
  return install_update_command(settings, identity, running_executable_path(),
                                system_administrator_runner());
}

}  // namespace tamblin::updater
