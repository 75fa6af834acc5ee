/*
 * Decides whether a page may run a command and with which scope. decide() classifies the page's
 * address as local or remote, resolve_access() looks the command up among the denied and then the
 * allowed entries, and command_scope() merges the scopes of the entries that were kept. Those
 * entries are passed on as pointers into the table's own vectors, so the table must stay alive and
 * unmodified until the scope has been built.
 */
#include "permissions/permissions.hpp"

#include <algorithm>

#include "base/command_name.hpp"
#include "base/packaged_origin.hpp"
#include "permissions/page_url.hpp"

namespace tamblin::permissions {
namespace {

bool context_matches(const ExecutionContext& context, const Origin& origin) {
  // A local entry fits only a local origin; past this line the context is remote, so std::get
  // below finds its alternative.
  if (std::holds_alternative<LocalContext>(context)) return std::holds_alternative<LocalOrigin>(origin);
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  return remote && std::get<RemoteContext>(context).pattern.matches(remote->url);
}

bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const Glob& g) { return g.matches(label); });
}

bool applies(const ResolvedEntry& entry, std::string_view window, std::string_view webview, const Origin& origin) {
  // One label match in either list is enough, so an entry that names only a window covers each web
  // view inside it. An entry with both lists empty applies to nothing.
  return context_matches(entry.context, origin) &&
         (any_matches(entry.windows, window) || any_matches(entry.webviews, webview));
}

nlohmann::json to_json(const ScopeSet& scope) {
  // Both keys are present even when a list is empty; it then becomes [].
  return {{"allow", nlohmann::json(scope.allow)}, {"deny", nlohmann::json(scope.deny)}};
}

}  // namespace

void append_scope(ScopeSet& into, const ScopeSet& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

Origin origin_of(std::string_view page_url) {
  const auto url = parse_page_url(page_url);
  // An address that cannot be parsed also falls through to remote, so it can only gain access
  // through a remote pattern.
  if (url && url->scheme == kPackagedScheme && url->has_authority && url->host == kPackagedHost && url->username.empty() &&
      url->password.empty() && url->port.empty())
    return LocalOrigin{};
  return RemoteOrigin{std::string(page_url)};
}

std::string_view service_of(std::string_view command) {
  auto addressed = parse_service_command(command);
  return addressed ? addressed->service : std::string_view{};
}

std::optional<std::vector<const ResolvedEntry*>> resolve_access(const PermissionTable& table, std::string_view command,
                                                                std::string_view window, std::string_view webview,
                                                                const Origin& origin) {
  // Denials come first and a single applicable one ends the search, so no allowed entry can
  // outweigh it here.
  if (auto denied = table.denied.find(command); denied != table.denied.end())
    for (const ResolvedEntry& entry : denied->second)
      if (applies(entry, window, webview, origin)) return std::nullopt;

  auto allowed = table.allowed.find(command);
  if (allowed == table.allowed.end()) return std::nullopt;
  std::vector<const ResolvedEntry*> kept;
  for (const ResolvedEntry& entry : allowed->second)
    if (applies(entry, window, webview, origin)) kept.push_back(&entry);
  // decide() tests only whether the optional holds a value, so an empty vector would read as
  // access.
  if (kept.empty()) return std::nullopt;
  return kept;
}

ScopeSet command_scope(const PermissionTable& table, std::string_view command,
                       const std::vector<const ResolvedEntry*>& entries) {
  ScopeSet combined;
  for (const ResolvedEntry* entry : entries) {
    // An entry without a scope id, or with an id the table does not hold, adds no scope but has
    // still granted the command.
    if (!entry->scope_id) continue;
    if (auto scope = table.command_scopes.find(*entry->scope_id); scope != table.command_scopes.end())
      append_scope(combined, scope->second);
  }
  if (auto global = table.global_scopes.find(service_of(command)); global != table.global_scopes.end())
    append_scope(combined, global->second);
  return combined;
}

Decision decide(const PermissionTable& table, std::string_view command, const Caller& caller) {
  const Origin origin = origin_of(caller.url);
  auto access = resolve_access(table, command, caller.window, caller.webview, origin);
  if (access) return {.allowed = true, .scope = to_json(command_scope(table, command, *access))};
  // The launcher page's own commands bypass the table when it says so.
  if (is_application_command(command) && std::holds_alternative<LocalOrigin>(origin) &&
      !table.local_app_commands_checked)
    return {.allowed = true, .scope = to_json(command_scope(table, command, {}))};
  // The scope is JSON null here, which scope_allows_url() refuses because it is not an object.
  return {.allowed = false, .scope = nullptr};
}

}  // namespace tamblin::permissions
