/*
 * Asks the operating system for the running program's path, refuses it when a symbolic link lies
 * on the way, and keeps both results in function-local statics. running_executable_path takes the
 * reported path from reported_executable_path_at_start, so an early call to the latter fixes the
 * path that the later check examines. Failures are kept as well and are not retried.
 */
#include "updater/executable_path.hpp"

#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

namespace tamblin::updater {

namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> reported_executable_path() {
#ifdef __APPLE__
  std::uint32_t size = 0;
  // With a size of 0 the call copies nothing and stores the needed length in size, which then
  // sizes the buffer for the second call.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0)
    return std::unexpected("failed to read the path of the running executable");
  return fs::path(buffer.data());
#else
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("failed to read the path of the running executable: " + error.message());
  return path;
#endif
}

}  // namespace

std::expected<fs::path, std::string> refuse_symbolic_links(const fs::path& reported) {
  std::error_code error;
  // Makes the path absolute without resolving links; canonical would resolve them and so hide them
  // from the walk below.
  const fs::path absolute = fs::absolute(reported, error);
  if (error) return std::unexpected("failed to resolve `" + reported.string() + "`: " + error.message());
  for (fs::path step = absolute;; step = step.parent_path()) {
    const fs::file_status status = fs::symlink_status(step, error);
    if (error) return std::unexpected("failed to inspect `" + step.string() + "`: " + error.message());
    if (fs::is_symlink(status)) {
      return std::unexpected("the executable path `" + absolute.string() + "` passes through the symbolic link `" +
                             step.string() + "`, which is not allowed for an updatable application");
    }
    // The root folder is its own parent, which ends the walk after the root itself was looked at.
    if (step == step.parent_path()) break;
  }
  fs::path canonical = fs::canonical(absolute, error);
  if (error) return std::unexpected("failed to resolve `" + absolute.string() + "`: " + error.message());
  return canonical;
}

const std::expected<fs::path, std::string>& reported_executable_path_at_start() {
  static const std::expected<fs::path, std::string> path = reported_executable_path();
  return path;
}

const std::expected<fs::path, std::string>& running_executable_path() {
  static const std::expected<fs::path, std::string> path = [] {
    const auto& reported = reported_executable_path_at_start();
    return reported ? refuse_symbolic_links(*reported) : reported;
  }();
  return path;
}

}  // namespace tamblin::updater
