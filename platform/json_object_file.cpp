/*
 * Reads and rewrites a small JSON file, keeping three cases apart: missing, damaged and
 * unreadable. Loading turns the first two into an empty object, with a flag for damage, while an
 * unreadable file is an error that stops an update before anything is written.
 */
#include "platform/json_object_file.hpp"

#include "base/atomic_file.hpp"

namespace tamblin::platform {

std::optional<nlohmann::json> parse_json_object(std::string_view text) {
  // With exceptions off, bad text gives a discarded value, which is not an object and so fails the
  // same test.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  return value;
}

std::expected<LoadedJsonObject, std::string> load_json_object(const std::filesystem::path& file, std::size_t cap) {
  auto read = read_small_file(file, cap);
  if (!read) return std::unexpected(read.error());
  LoadedJsonObject loaded;
  if (read->state == SmallFile::State::missing) return loaded;
  std::optional<nlohmann::json> object;
  // Any other state, such as a file over the cap, leaves the object unset and counts as damaged.
  if (read->state == SmallFile::State::read) object = parse_json_object(read->bytes);
  if (object)
    loaded.object = std::move(*object);
  else
    loaded.damaged = true;
  return loaded;
}

std::expected<JsonObjectUpdate, std::string> update_json_object(const std::filesystem::path& file, std::size_t cap,
                                                                const std::function<void(nlohmann::json&)>& change,
                                                                std::time_t now) {
  // Taken before the load and held until return, so no other holder's write falls between reading
  // and replacing.
  auto lock = FileLock::acquire(file);
  if (!lock) return std::unexpected(lock.error());
  auto loaded = load_json_object(file, cap);
  if (!loaded) return std::unexpected(loaded.error());
  JsonObjectUpdate update;
  if (loaded->damaged) {
    auto aside = move_aside_damaged(file, now);
    if (!aside) return std::unexpected(aside.error());
    update.moved_aside = *aside;
  }
  change(loaded->object);
  auto written = write_file_atomically(file, loaded->object.dump(2) + "\n");
  if (!written) return std::unexpected(written.error());
  return update;
}

}  // namespace tamblin::platform
