#include "updater/administrator_install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <system_error>

#include "updater/app_folder.hpp"
#include "updater/bundle_replacement.hpp"
#include "updater/executable_path.hpp"
#include "updater/fault_point.hpp"
#include "updater/file_snapshot.hpp"
#include "updater/memory_cap.hpp"
#include "updater/minisign_format.hpp"
#include "updater/network_limits.hpp"
#include "updater/recovery.hpp"
#include "updater/signature.hpp"
#include "updater/unpack.hpp"
#include "updater/working_directory.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

std::vector<std::string> administrator_install_command(const fs::path& app_folder, const fs::path& archive,
                                                       const fs::path& signature) {
  return {(app_folder / kAppProgramName).string(), std::string(kAdministratorInstallArgument), archive.string(),
          signature.string()};
}

namespace {

// The verifier's fixed sentences pass; the decoders' texts quote what they
// could not read, which may be a file the caller may not see.
std::string fixed_verification_text(const std::string& text) {
  for (const std::string_view fixed :
       {kDifferentKeyMessage, kVerificationFailedMessage, kInvalidEncodingMessage, kUnsupportedAlgorithmMessage}) {
    if (text == fixed) return text;
  }
  return std::string(kInvalidEncodingMessage);
}

// pkexec names the user it runs the step for; run otherwise, the step acts
// for whoever started it.
uid_t calling_user() {
  const char* named = std::getenv("PKEXEC_UID");
  if (!named) return ::getuid();
  const std::string_view text(named);
  uid_t uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  // An unreadable name falls back to a user no file belongs to.
  return error == std::errc{} && end == text.data() + text.size() ? uid : static_cast<uid_t>(-1);
}

}  // namespace

std::expected<void, std::string> install_as_administrator(const fs::path& archive, const fs::path& signature,
                                                          const fs::path& app_folder,
                                                          const AdministratorIdentity& identity, uid_t caller) {
  if (!carries_app_marker(app_folder, identity.app_id)) return std::unexpected(std::string(kNotAnAppFolderMessage));
  if (auto private_parent = check_private_parent(app_folder); !private_parent) return private_parent;
  // The small file first: a bad one costs no read of a large archive.
  auto signature_text = read_file_snapshot(signature, kMaxSignatureFileBytes, caller);
  if (!signature_text) return std::unexpected(std::string(kAdministratorSignatureUnreadableMessage));
  auto bytes = read_file_snapshot(archive, NetworkLimits{}.max_archive_bytes, caller);
  if (!bytes) return std::unexpected(std::string(kAdministratorArchiveUnreadableMessage));
  // From here on only these bytes count: the files may change under us.
  if (const int injected = fault_at("administrator-read"))
    return std::unexpected("stopped: " + std::generic_category().message(injected));
  const std::span data(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  if (auto verified = verify_update_signature(data, *signature_text, identity.pubkey); !verified)
    return std::unexpected(fixed_verification_text(verified.error()));

  // The user's installer holds the lock for this step.
  (void)recover_interrupted_installs_locked(app_folder, identity.app_id);
  auto work = WorkingDirectory::create_in(app_folder.parent_path(), working_folder_prefix(app_folder));
  if (!work) return std::unexpected(work.error().message());
  const fs::path new_copy = work->path() / "new";
  if (::mkdir(new_copy.c_str(), 0755) != 0) return std::unexpected(std::generic_category().message(errno));
  // Nothing of the new app may be writable by anyone but its owner.
  if (auto unpacked = unpack_update_archive(*bytes, new_copy, 0755); !unpacked) return unpacked;
  if (auto installed = install_new_copy(new_copy, app_folder, *work, identity.app_id, identity.installed_version);
      !installed)
    return std::unexpected(installed.error().text);
  return {};
}

int administrator_install_main(std::span<char* const> arguments, const AdministratorIdentity& identity) {
  const auto fail = [](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  };
  if (arguments.size() != 2) return fail("usage: tamblin " + std::string(kAdministratorInstallArgument) +
                                         " <update archive> <signature file>");
  if (!cap_process_memory(kAdministratorMemoryLimit)) return fail(std::generic_category().message(errno));
  try {
    const auto& executable = running_executable_path();
    if (!executable) return fail(executable.error());
    const auto app_folder = app_folder_for(*executable, identity.app_id);
    if (!app_folder) return fail(app_folder.error());
    const auto installed = install_as_administrator(arguments[0], arguments[1], *app_folder, identity, calling_user());
    return installed ? 0 : fail(installed.error());
  } catch (const std::bad_alloc&) {
    // A working folder left behind is cleaned up by the next step.
    return fail(std::string(kAdministratorOutOfMemoryMessage));
  }
}

}  // namespace tamblin::updater
