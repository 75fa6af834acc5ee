// A JSON object kept in a small file of the application's own (stored
// answers, settings). Reading never changes the file. Changing it happens
// under the file's lock: the file is read again, so what other instances
// wrote meanwhile is kept, the change is applied, and the result replaces
// the file whole. A file that is not a JSON object, or is larger than the
// cap, is never overwritten: it is moved aside and the change starts from an
// empty object.
#pragma once
#include <cstddef>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::platform {

// The object in the text; nothing when the text is not JSON or its top is
// not an object.
std::optional<nlohmann::json> parse_json_object(std::string_view text);

struct LoadedJsonObject {
  nlohmann::json object = nlohmann::json::object();  // empty when missing or damaged
  bool damaged = false;
};

// Reads the file; an error only when it cannot be read at all.
std::expected<LoadedJsonObject, std::string> load_json_object(const std::filesystem::path& file, std::size_t cap);

struct JsonObjectUpdate {
  std::optional<std::filesystem::path> moved_aside;  // where a damaged file went
};

std::expected<JsonObjectUpdate, std::string> update_json_object(const std::filesystem::path& file, std::size_t cap,
                                                                const std::function<void(nlohmann::json&)>& change,
                                                                std::time_t now = std::time(nullptr));

}  // namespace tamblin::platform
