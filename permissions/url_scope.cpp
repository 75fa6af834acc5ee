/*
 * Checks an address against the allow and deny globs of a JSON scope. Both lists go through
 * entry_matches(), which has a third outcome, nothing, for an entry it cannot read;
 * scope_allows_url() turns that into the stricter answer for the list at hand. The deny list is
 * read first, so a match there outweighs any allow entry.
 */
#include "permissions/url_scope.hpp"

#include <optional>

#include "permissions/glob.hpp"

namespace tamblin::permissions {
namespace {

// Whether the entry's pattern matches; nothing when the entry is unreadable
// or carries a condition this reading does not know.
std::optional<bool> entry_matches(const nlohmann::json& entry, std::string_view url) {
  if (!entry.is_object() || entry.size() != 1 || !entry.contains("url") || !entry["url"].is_string())
    return std::nullopt;
  auto glob = Glob::parse(entry["url"].get_ref<const std::string&>());
  if (!glob) return std::nullopt;
  return glob->matches(url);
}

const nlohmann::json* list(const nlohmann::json& scope, const char* key) {
  auto it = scope.find(key);
  if (it == scope.end()) return nullptr;
  return &*it;
}

}  // namespace

bool scope_allows_url(const nlohmann::json& scope, std::string_view url) {
  if (!scope.is_object()) return false;
  const nlohmann::json* deny = list(scope, "deny");
  const nlohmann::json* allow = list(scope, "allow");
  if ((deny && !deny->is_array()) || (allow && !allow->is_array())) return false;
  if (deny)
    for (const nlohmann::json& entry : *deny)
      if (entry_matches(entry, url).value_or(true)) return false;
  // A missing allow list refuses the address, as an empty one does, while a missing deny list
  // merely leaves nothing to refuse.
  if (!allow) return false;
  for (const nlohmann::json& entry : *allow)
    if (entry_matches(entry, url).value_or(false)) return true;
  return false;
}

}  // namespace tamblin::permissions
