/*
 * Puts a checked and flushed new copy in the app folder's place. The first choice is a single
 * exchange of the two folders by the kernel, after which the old app lies at the new copy's path.
 * Where that is unsupported, the app folder is backed up in the working folder and rewritten in
 * place. The name kPreviousCopyName carries the state of this fallback: while a backup has it, the
 * app folder may be half written and restore_previous_copy can bring the old app back.
 */
#include "updater/bundle_replacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "updater/app_folder.hpp"
#include "updater/fault_point.hpp"
#include "updater/flush.hpp"
#include "updater/tree_copy.hpp"

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

// 0 or the errno value.
int exchange_paths(const fs::path& a, const fs::path& b) {
  // An injected fault passes for the kernel's answer, so ENOTSUP here leads into the fallback.
  if (const int injected = fault_at("exchange")) return injected;
#if defined(__linux__)
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#elif defined(__APPLE__)
  return renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0 ? 0 : errno;
#else
  return ENOTSUP;
#endif
}

// The file system (or kernel) cannot exchange two folders.
bool exchange_unsupported(int error) {
  // Other errors, such as EACCES or EXDEV, end the replacement instead of starting the fallback.
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

ReplaceFailure failed(int error, std::string text) { return {error, std::move(text)}; }

std::expected<void, std::string> rename_durably(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected("cannot rename `" + from.string() + "`: " + std::generic_category().message(errno));
  return flush_path(to.parent_path());
}

// The fallback: a hard-linked backup, committed by one rename; the folder
// mirrored in place; the backup retired by one rename.
std::expected<void, ReplaceFailure> replace_in_place(const fs::path& new_copy, const fs::path& app_folder,
                                                     WorkingDirectory& work) {
  const fs::path partial = work.path() / "previous.partial", previous = work.path() / kPreviousCopyName;
  if (::access(app_folder.c_str(), W_OK) != 0) return std::unexpected(failed(errno, "cannot write the app folder"));
  // Hard-linked files share their content with the app folder, so the backup stays good only while
  // the mirroring replaces files rather than writing into them.
  if (auto backed_up = copy_tree(app_folder, partial, {.link_files = true}); !backed_up)
    return std::unexpected(failed(EIO, backed_up.error()));
  // Flushed before the rename, so that the committed name does not stand for a backup that is only
  // partly on disk.
  if (auto flushed = flush_tree(partial); !flushed) return std::unexpected(failed(EIO, flushed.error()));
  if (auto committed = rename_durably(partial, previous); !committed)
    return std::unexpected(failed(EIO, committed.error()));
  if (const int injected = fault_at("backup-committed")) return std::unexpected(failed(injected, "stopped"));

  auto mirrored = mirror_tree(new_copy, app_folder);
  if (mirrored) mirrored = flush_tree(app_folder);
  if (!mirrored) {
    // If restoring fails, the backup may be the only whole copy of the old app, so the working
    // folder is kept.
    if (!restore_previous_copy(work.path(), app_folder)) work.keep();
    return std::unexpected(failed(EIO, mirrored.error()));
  }
  // This comes after the flush of the new content: once the backup loses its name,
  // restore_previous_copy no longer finds it.
  if (auto retired = rename_durably(previous, work.path() / "retired"); !retired)
    return std::unexpected(failed(EIO, retired.error()));
  return {};
}

}  // namespace

std::expected<void, ReplaceFailure> replace_app_folder(const fs::path& new_copy, const fs::path& app_folder,
                                                       WorkingDirectory& work) {
  const int swapped = exchange_paths(new_copy, app_folder);
  if (swapped == 0) return {};
  if (!exchange_unsupported(swapped)) return std::unexpected(failed(swapped, std::generic_category().message(swapped)));
  return replace_in_place(new_copy, app_folder, work);
}

std::expected<void, ReplaceFailure> install_new_copy(const fs::path& new_copy, const fs::path& app_folder,
                                                     WorkingDirectory& work, std::string_view app_id,
                                                     const SemVer& installed_version) {
  if (auto whole = check_app_copy(new_copy, app_id, installed_version); !whole) return std::unexpected(failed(EINVAL, whole.error()));
  auto flushed = flush_tree(new_copy);
  if (flushed) flushed = flush_path(work.path());
  if (!flushed) return std::unexpected(failed(EIO, flushed.error()));
  if (const int injected = fault_at("flushed")) return std::unexpected(failed(injected, "stopped"));
  if (auto replaced = replace_app_folder(new_copy, app_folder, work); !replaced) return replaced;
  // Renewed, so that the desktop sees the app as changed; the outcome does not matter.
  ::utimensat(AT_FDCWD, app_folder.c_str(), nullptr, 0);
  (void)flush_path(app_folder.parent_path());
  // The new app is already in place here, so this failure does not mean that the old one is back.
  if (const int injected = fault_at("swapped")) return std::unexpected(failed(injected, "stopped"));
  return {};
}

std::expected<void, std::string> restore_previous_copy(const fs::path& work_folder, const fs::path& app_folder) {
  const fs::path previous = work_folder / kPreviousCopyName;
  struct stat info {};
  // A missing backup counts as success; an unfinished one still has its partial name and is
  // ignored.
  if (::lstat(previous.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  // With no app folder left, one rename brings the old app back; otherwise the backup is mirrored
  // over what is there.
  if (::lstat(app_folder.c_str(), &info) != 0) return rename_durably(previous, app_folder);
  if (auto mirrored = mirror_tree(previous, app_folder); !mirrored) return mirrored;
  return flush_tree(app_folder);
}

}  // namespace tamblin::updater
