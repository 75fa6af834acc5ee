/*
 * Looks up and stores yes-or-no answers by origin and kind, in a JSON file with a fallback in
 * memory. A lookup tries the memory first and then reads the file afresh, so answers written by
 * other instances are seen without a restart. The memory is filled only when a write fails.
 */
#include "platform/permission_answers.hpp"

#include <system_error>

#include "platform/json_object_file.hpp"

namespace tamblin::platform {

std::optional<bool> stored_answer(const nlohmann::json& answers, const std::string& origin, const std::string& kind) {
  if (!answers.is_object()) return std::nullopt;
  auto site = answers.find(origin);
  if (site == answers.end() || !site->is_object()) return std::nullopt;
  auto value = site->find(kind);
  if (value == site->end() || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

void record_answer(nlohmann::json& answers, const std::string& origin, const std::string& kind, bool allowed) {
  if (!answers.is_object()) answers = nlohmann::json::object();
  // Indexing creates a null entry for a new origin, which the next line turns into an object. An
  // existing object keeps its answers for other kinds.
  nlohmann::json& site = answers[origin];
  if (!site.is_object()) site = nlohmann::json::object();
  site[kind] = allowed;
}

std::optional<bool> PermissionAnswers::answer(const std::string& origin, const std::string& kind) const {
  if (auto known = stored_answer(this_run_, origin, kind)) return known;
  auto loaded = load_json_object(file_, kPermissionAnswersCap);
  // A file that cannot be read looks the same to the caller as a question never answered.
  if (!loaded) return std::nullopt;
  return stored_answer(loaded->object, origin, kind);
}

std::expected<std::optional<std::filesystem::path>, std::string> PermissionAnswers::remember(const std::string& origin,
                                                                                             const std::string& kind,
                                                                                             bool allowed) {
  std::error_code ignored;
  // This overload reports failure through the code instead of throwing; the update below decides
  // the outcome.
  std::filesystem::create_directories(file_.parent_path(), ignored);
  auto updated = update_json_object(file_, kPermissionAnswersCap,
                                    [&](nlohmann::json& answers) { record_answer(answers, origin, kind, allowed); });
  if (!updated) {
    // Not asked again in this run, at least.
    record_answer(this_run_, origin, kind, allowed);
    return std::unexpected(updated.error());
  }
  return updated->moved_aside;
}

}  // namespace tamblin::platform
