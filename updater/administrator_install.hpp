// The administrator step of an installation into a folder the user cannot
// write (for example /opt/Tamblin): the installed program itself, started
// through the system's administrator prompt, is handed the downloaded
// archive and its signature, never an unpacked tree. It trusts neither the
// user's check nor anything in the user's folders: it reads each file once
// through its own descriptor, verifies the signature with the key built into
// it, unpacks into a working folder of its own beside the app folder and
// puts the new app in place with the same checks as the user's own
// installation, a version newer than its own included.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.hpp"

namespace tamblin::updater {

// The program's first argument that selects this step; the next two are the
// archive and its signature file (the Base64 text of a manifest entry).
inline constexpr std::string_view kAdministratorInstallArgument = "--install-update-as-administrator";

// The most a signature file may hold: a minisign signature is a few hundred bytes.
inline constexpr std::size_t kMaxSignatureFileBytes = 16 << 10;

// The step runs as root for a user who may be hostile: what it says about
// the files it was handed is one of these sentences, never their bytes or
// sizes, and the same whether a file is missing, of another kind, another
// user's or too large.
inline constexpr std::string_view kAdministratorArchiveUnreadableMessage =
    "The administrator step could not read the update archive it was given: it must be a regular file "
    "of the user who asked for the update, at most 512 MiB.";
inline constexpr std::string_view kAdministratorSignatureUnreadableMessage =
    "The administrator step could not read the update signature it was given: it must be a regular file "
    "of the user who asked for the update, at most 16 KiB.";
inline constexpr std::string_view kAdministratorOutOfMemoryMessage =
    "The administrator step stopped: the update needs more memory than its limit of 1 GiB.";

// The most memory the step may take (the archive, at most 512 MiB, is held
// whole): a hostile archive ends in a refusal, not in a machine that swaps.
inline constexpr std::size_t kAdministratorMemoryLimit = std::size_t{1} << 30;

// What the step knows of itself, from the program's build: the marker its
// app folder carries, the release key, and its own version, which a new app
// must exceed.
struct AdministratorIdentity {
  std::string app_id;
  std::string pubkey;  // Base64 of a minisign public-key file
  SemVer installed_version;
};

// What the user's installer asks the administrator prompt to run.
std::vector<std::string> administrator_install_command(const std::filesystem::path& app_folder,
                                                       const std::filesystem::path& archive,
                                                       const std::filesystem::path& signature);

// Reads `signature` and `archive`, both regular files of `caller` (see
// read_file_snapshot), verifies the signature (any text that is no signature
// is kInvalidEncodingMessage), unpacks into a fresh working folder beside `app_folder` (owned
// by whoever runs this; group and other write dropped), checks the new copy
// whole and newer, flushes it, puts it in place (exchange, or in place from
// a backup) and removes the old app only then. `app_folder` must carry the
// marker. On any refusal nothing beside the app folder has changed.
std::expected<void, std::string> install_as_administrator(const std::filesystem::path& archive,
                                                          const std::filesystem::path& signature,
                                                          const std::filesystem::path& app_folder,
                                                          const AdministratorIdentity& identity, uid_t caller);

// The program's entry for the step, given the arguments after
// kAdministratorInstallArgument: installs into its own app folder only, so
// the prompt cannot be pointed at any other folder, for the user the prompt
// names (pkexec's PKEXEC_UID; else whoever ran it), with its memory capped
// at kAdministratorMemoryLimit. Answers the exit status; a failure's text
// goes to standard error.
int administrator_install_main(std::span<char* const> arguments, const AdministratorIdentity& identity);

}  // namespace tamblin::updater
