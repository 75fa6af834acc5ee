// The user's answers to the device prompts, per origin and kind:
// {"<origin>": {"notifications": true, "camera": false, ...}}. Only a boolean
// under an object counts as an answer; anything else in the file is no answer
// and is replaced when that origin is answered again. The file is shared by
// every instance of the application: each answer is merged into it under its
// lock, so answers given at once in two instances both stay.
#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tamblin::platform {

// Far above what any number of answers takes; a larger file is damaged.
inline constexpr std::size_t kPermissionAnswersCap = 1024 * 1024;

std::optional<bool> stored_answer(const nlohmann::json& answers, const std::string& origin, const std::string& kind);

// Sets the answer, replacing whatever malformed entry the origin had.
void record_answer(nlohmann::json& answers, const std::string& origin, const std::string& kind, bool allowed);

class PermissionAnswers {
 public:
  explicit PermissionAnswers(std::filesystem::path file) : file_(std::move(file)) {}

  // What the file says (as written by any instance), or what was answered
  // in this run when the file could not keep it.
  std::optional<bool> answer(const std::string& origin, const std::string& kind) const;

  // Keeps the answer in the file, or for this run only when the file cannot
  // take it; the error then says why. A damaged file is moved aside first (see
  // json_object_file.hpp); the answer says where.
  std::expected<std::optional<std::filesystem::path>, std::string> remember(const std::string& origin,
                                                                             const std::string& kind, bool allowed);

 private:
  std::filesystem::path file_;
  nlohmann::json this_run_ = nlohmann::json::object();
};

}  // namespace tamblin::platform
