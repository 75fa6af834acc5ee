// The permission table: which page, in which window, may invoke which
// command, and with which scope. Built once at start-up and never changed.
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/command_name.hpp"  // is_application_command, as the platform routes
#include "permissions/glob.hpp"
#include "permissions/url_pattern.hpp"

namespace tamblin::permissions {

// Where a command comes from: a page of the shell's own asset origin, or any
// other address.
struct LocalOrigin {};
struct RemoteOrigin {
  std::string url;
};
using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// Local for addresses of the asset origin "shell://localhost" (scheme and host
// exactly, no user information, no port); Remote for everything else.
Origin origin_of(std::string_view page_url);

// Which pages an entry applies to: local pages, or remote pages whose address
// matches the pattern.
struct LocalContext {};
struct RemoteContext {
  UrlPattern pattern;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct ResolvedEntry {
  ExecutionContext context;
  std::vector<Glob> windows{};
  std::vector<Glob> webviews{};
  std::optional<std::uint64_t> scope_id{};
};

struct ScopeSet {
  std::vector<nlohmann::json> allow{};
  std::vector<nlohmann::json> deny{};
};

// Adds the entries of `from` after those of `into`, list by list.
void append_scope(ScopeSet& into, const ScopeSet& from);

struct PermissionTable {
  // Full command name -> entries, in resolution order; never an empty list.
  std::map<std::string, std::vector<ResolvedEntry>, std::less<>> allowed{};
  std::map<std::string, std::vector<ResolvedEntry>, std::less<>> denied{};
  std::map<std::uint64_t, ScopeSet> command_scopes{};
  // By service name as commands spell it ("opener", "window"): scopes of
  // permissions that carry a scope but no command.
  std::map<std::string, ScopeSet, std::less<>> global_scopes{};
  // Whether application commands from local pages go through the table.
  bool local_app_commands_checked = false;
};

// The service a command is addressed to ("opener" for
// "plugin:opener|open_url"); empty for application commands.
std::string_view service_of(std::string_view command);

// The entries that grant `command` to the calling page, in table order;
// nothing when it has no access.
std::optional<std::vector<const ResolvedEntry*>> resolve_access(const PermissionTable& table, std::string_view command,
                                                                std::string_view window, std::string_view webview,
                                                                const Origin& origin);

// The scope sets of the entries, concatenated in entry order, with the
// command's service-wide scope added.
ScopeSet command_scope(const PermissionTable& table, std::string_view command,
                       const std::vector<const ResolvedEntry*>& entries);

// Who asks for a command: the calling window and web view, and the committed
// address of the calling document.
struct Caller {
  std::string_view window;
  std::string_view webview;
  std::string_view url;
};

// What the table says about one request.
struct Decision {
  bool allowed = false;
  // The combined scope as the service receives it: {"allow": [...], "deny": [...]}.
  nlohmann::json scope;
};

// The whole decision for one command request. The table is read-only: it is
// complete before any request arrives and nothing writes it afterwards, so
// concurrent readers need no lock.
Decision decide(const PermissionTable& table, std::string_view command, const Caller& caller);

}  // namespace tamblin::permissions
