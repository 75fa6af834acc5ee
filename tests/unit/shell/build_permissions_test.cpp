// The permission table this build ships, entry by entry.
#include "shell/build_permissions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "config/generated_context.hpp"
#include "shell/platform_context.hpp"
#include "shell/shell_commands.hpp"

namespace tamblin {
namespace {

using namespace permissions;

// Copies the shipped settings and replaces just the domain, so the grants under test are still
// those of the build.
BuildSettings settings_for(std::string_view domain) {
  BuildSettings settings = kBuildSettings;
  settings.service_domain = domain;
  return settings;
}

// Takes the same path as the application, from settings through assets and permission sources to
// the context, so that errors in the table surface as the context's error.
std::expected<config::GeneratedContext, std::string> make_generated_context(const BuildSettings& settings) {
  return config::make_generated_context(settings, assets::packaged_assets(), build_permission_sources(settings));
}

// Built once, on first use, for a fixed domain. The tests share it and get it as const, so none
// can change what another one sees.
const PermissionTable& table() {
  static const PermissionTable built = *make_permission_table(settings_for("tamblin.app"));
  return built;
}

// An entry written out: "Local" or "Remote <pattern>", window patterns, web
// view patterns, scope id (0 for none).
struct EntryText {
  std::string context;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::uint64_t scope = 0;
  friend bool operator==(const EntryText&, const EntryText&) = default;
  // GoogleTest uses this in failure messages. Windows are written out, but of the web views only
  // the number is shown.
  friend std::ostream& operator<<(std::ostream& out, const EntryText& e) {
    out << e.context << " windows=" << e.windows.size() << " webviews=" << e.webviews.size() << " scope=" << e.scope;
    for (const auto& w : e.windows) out << ' ' << w;
    return out;
  }
};

// Keeps the table's order, which the comparisons below rely on. For a command that is not in the
// table, at() throws and the running test fails, so a test that wants a clearer message checks
// contains() first.
std::vector<EntryText> entries_of(const std::string& command) {
  std::vector<EntryText> out;
  for (const ResolvedEntry& entry : table().allowed.at(command)) {
    EntryText e;
    if (const auto* remote = std::get_if<RemoteContext>(&entry.context))
      e.context = "Remote " + remote->pattern.text();
    else
      e.context = "Local";
    for (const Glob& g : entry.windows) e.windows.push_back(g.pattern());
    for (const Glob& g : entry.webviews) e.webviews.push_back(g.pattern());
    // Zero stands for "no scope", which works because the scopes of this table are numbered 1 and
    // 2.
    e.scope = entry.scope_id.value_or(0);
    out.push_back(std::move(e));
  }
  return out;
}

// The two usual grants: the launcher page and the service's pages, both only in window "main". No
// web view patterns are set, so the window alone decides where they apply.
const EntryText kLocal{"Local", {"main"}, {}, 0};
const EntryText kRemote{"Remote https://tamblin.app/*", {"main"}, {}, 0};

TEST(BuildPermissions, OnlyAllowsAndLeavesLocalApplicationCommandsUnchecked) {
  EXPECT_TRUE(table().denied.empty());
  EXPECT_TRUE(table().global_scopes.empty());
  // Because of this setting a local page may call an application command in any window, and even
  // one the table does not list; for remote pages the table still decides.
  EXPECT_FALSE(table().local_app_commands_checked);
}

// The shell's command table and the grants cannot drift apart: each shell
// command reaches the launcher and the service's pages, and every
// application command the table lets through has a handler.
TEST(BuildPermissions, EveryShellCommandIsGrantedAndEveryGrantedOneHandled) {
  std::set<std::string> handled;
  // The first loop goes from handlers to grants and collects the names; the second goes from
  // grants back to handlers. A command added on one side only fails one of the two.
  for (const ShellCommand& command : shell_commands()) {
    handled.insert(std::string(command.name));
    // Checked before entries_of, which would throw on a missing command without naming it.
    ASSERT_TRUE(table().allowed.contains(command.name)) << command.name;
    EXPECT_EQ(entries_of(std::string(command.name)), (std::vector<EntryText>{kLocal, kRemote})) << command.name;
  }
  for (const auto& [command, entries] : table().allowed) {
    // Service commands are handled by their own services, not by the shell's command table, so
    // they are left out here.
    if (!is_application_command(command)) continue;
    EXPECT_TRUE(handled.contains(command)) << command << " has no handler";
  }
}

struct SpecialCase {
  std::string command;
  std::vector<EntryText> entries;
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.command; }

class SpecialEntries : public ::testing::TestWithParam<SpecialCase> {};

// The lists are compared in order and with repeats, so an entry that moves, doubles or vanishes
// fails the case.
TEST_P(SpecialEntries, AreInResolutionOrder) { EXPECT_EQ(entries_of(GetParam().command), GetParam().entries); }

// Two sources that grant the same command give two entries; they are not merged, hence kLocal
// twice for the maximize command. For open_url the local entries carry scopes 1 and 2, while the
// service's pages share scope 2 with the second of them.
INSTANTIATE_TEST_SUITE_P(Cases, SpecialEntries,
                         ::testing::Values(SpecialCase{"plugin:window|start_dragging", {kLocal, kRemote}},
                                           // The first from the window service's defaults, then the
                                           // service pages' own grant.
                                           SpecialCase{"plugin:window|internal_toggle_maximize",
                                                       {kLocal, kLocal, kRemote}},
                                           SpecialCase{"plugin:opener|open_url",
                                                       {{"Local", {"main"}, {}, 1},
                                                        {"Local", {"main"}, {}, 2},
                                                        {"Remote https://tamblin.app/*", {"main"}, {}, 2}}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Everything else is for the launcher page alone.
TEST(BuildPermissions, OtherServiceCommandsHaveOneLocalEntryInWindowMain) {
  const std::set<std::string> special = {"plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
                                         "plugin:opener|open_url"};
  // Walks the table itself instead of a list of names, so a command granted later is covered
  // without a change here. If it is meant for the service's pages or has a scope, it must be added
  // to the special set and get a case of its own above.
  for (const auto& [command, entries] : table().allowed) {
    if (special.contains(command) || is_application_command(command)) continue;
    EXPECT_EQ(entries_of(command), std::vector<EntryText>{kLocal}) << command;
  }
}

TEST(BuildPermissions, CommandsThatMoveOrCloseWindowsAreNotGranted) {
  // Absence is enough to refuse these to both local and remote pages: the exemption for local
  // pages covers application commands, not those of services.
  for (const char* command : {"plugin:window|close", "plugin:window|set_size", "plugin:window|set_position",
                              "plugin:window|destroy", "plugin:window|minimize", "plugin:opener|open_path",
                              "plugin:opener|reveal_item_in_dir", "plugin:webview|create_webview"})
    EXPECT_FALSE(table().allowed.contains(command)) << command;
}

TEST(BuildPermissions, CommandScopes) {
  // Together with the two lookups by id this shows that the ids are exactly 1 and 2, the numbers
  // the open_url entries refer to.
  ASSERT_EQ(table().command_scopes.size(), 2u);
  const ScopeSet& one = table().command_scopes.at(1);
  const ScopeSet& two = table().command_scopes.at(2);
  EXPECT_EQ(nlohmann::json(one.allow), nlohmann::json::parse(R"([{"url":"https://*"}])"));
  EXPECT_TRUE(one.deny.empty());
  EXPECT_EQ(nlohmann::json(two.allow),
            nlohmann::json::parse(R"([{"url":"https://*"},{"url":"mailto:*"},{"url":"tel:*"}])"));
  EXPECT_TRUE(two.deny.empty());
}

TEST(BuildPermissions, RemotePatternFollowsTheServiceDomain) {
  auto other = make_permission_table(settings_for("example.org"));
  ASSERT_TRUE(other) << other.error();
  const auto& entries = other->allowed.at("tamblin_restart");
  // The size is checked first because the next line takes the second entry by index; the local
  // grant comes first and the remote one after it.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(std::get<RemoteContext>(entries[1].context).pattern.text(), "https://example.org/*");
}

class InvalidServiceDomain : public ::testing::TestWithParam<std::string> {};

// The domain is inserted into the remote URL pattern, so a bad one shows up only when that pattern
// is parsed. No context may come out then. The check covers the start of the message, which names
// the failing capability, and leaves the parser's own wording open.
TEST_P(InvalidServiceDomain, StopsTheGeneratedContext) {
  auto context = make_generated_context(settings_for(GetParam()));
  ASSERT_FALSE(context);
  EXPECT_TRUE(context.error().starts_with("invalid permission table: capability service-pages: invalid URL pattern"))
      << context.error();
}

// The cases include an empty host, a space in the host, and ports that can't be read or are too
// large: 99999 is above 65535, the highest port number.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidServiceDomain,
                         ::testing::Values("", "tamblin app", "tamblin.app:x", "(tamblin).app", "tamblin.app:99999",
                                           "tamblin.app\\"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BuildPermissions, GeneratedContextCarriesTheTableAndTheAccessCheck) {
  auto context = make_generated_context(settings_for("tamblin.app"));
  ASSERT_TRUE(context) << context.error();
  ASSERT_TRUE(context->permissions);
  const platform::Context platform = platform_context(*context);
  // An empty function object would throw when called, so the test stops here if no check was
  // attached.
  ASSERT_TRUE(platform.access);
  platform::CommandRequest request;
  request.name = "plugin:window|title";
  request.window = request.webview = "main";
  request.url = "shell://localhost/index.html";
  EXPECT_TRUE(platform.access(request).allowed);
  // Only the address changes between the two calls. The same window and command are allowed for
  // the launcher page and refused for the service's page, which shows that the attached check
  // really consults the table.
  request.url = "https://tamblin.app/chat";
  EXPECT_FALSE(platform.access(request).allowed);
}

}  // namespace
}  // namespace tamblin
