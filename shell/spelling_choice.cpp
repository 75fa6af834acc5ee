/*
 * Finds, reads and replaces the small JSON file that holds the spell-checking choice. Reading
 * falls back to the default when the file is missing, too large or malformed, while writing
 * reports its failures as text. An empty path, meaning that no settings folder is known, gives the
 * default on reading and an error on writing.
 */
#include "shell/spelling_choice.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tamblin {
namespace {

constexpr const char* kKey = "spell_checking";
constexpr std::uintmax_t kLargestSensibleFile = 64 * 1024;

// Reads errno, so it must run before any clean-up call that could change it.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::filesystem::path spelling_choice_file(std::string_view identifier) {
  std::filesystem::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') base = config;
  else if (const char* home = std::getenv("HOME"); home && *home == '/') base = std::filesystem::path(home) / ".config";
  if (base.empty()) return {};
  return base / std::string(identifier) / "spelling.json";
}

bool read_spelling_choice(const std::filesystem::path& file) {
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return kSpellCheckingByDefault;
  if (std::filesystem::file_size(file, error) > kLargestSensibleFile || error) return kSpellCheckingByDefault;
  std::ifstream in(file);
  // Exceptions are off: broken text gives a discarded value, which the object test below turns
  // into the default.
  nlohmann::json choice = nlohmann::json::parse(in, nullptr, false);
  if (!choice.is_object()) return kSpellCheckingByDefault;
  auto value = choice.find(kKey);
  if (value == choice.end() || !value->is_boolean()) return kSpellCheckingByDefault;
  return value->get<bool>();
}

std::expected<void, std::string> write_spelling_choice(const std::filesystem::path& file, bool enabled) {
  if (file.empty()) return std::unexpected(std::string("no folder for settings (neither XDG_CONFIG_HOME nor HOME)"));
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return std::unexpected("cannot create " + file.parent_path().string() + ": " + error.message());
  // In the target's own folder, because a rename cannot cross file systems; mkstemp puts the real
  // name into this string.
  std::string temporary = (file.parent_path() / ".spelling.json.XXXXXX").string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) return std::unexpected(system_error("cannot write in " + file.parent_path().string()));
  std::string text = nlohmann::json{{kKey, enabled}}.dump(2) + "\n";
  // A partial write counts as failure, and the data is synced before the rename makes it the
  // current choice.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fchmod(fd, 0600) == 0 &&
                 fsync(fd) == 0;
  std::string failure = written ? "" : system_error("cannot write " + temporary);
  // Closes the descriptor in either case, but keeps an earlier error over its own.
  if (close(fd) != 0 && written) {
    written = false;
    failure = system_error("cannot write " + temporary);
  }
  if (written && std::rename(temporary.c_str(), file.c_str()) != 0) {
    written = false;
    failure = system_error("cannot replace " + file.string());
  }
  if (!written) {
    unlink(temporary.c_str());
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace tamblin
