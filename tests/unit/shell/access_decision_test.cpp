// Which page may invoke which command, and with which scope, under the table
// this build ships.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/build_permissions.hpp"
#include "permissions/permissions.hpp"
#include "shell/platform_context.hpp"

namespace tamblin {
namespace {

using namespace permissions;

// Built on first use and shared by the tests in this file. The domain is set here so that the page
// addresses below match the remote pattern whatever domain the build settings hold.
const platform::AccessCheck& access() {
  static const platform::AccessCheck check = [] {
    BuildSettings settings = kBuildSettings;
    settings.service_domain = "tamblin.app";
    return make_access_check(std::make_shared<const PermissionTable>(*make_permission_table(settings)));
  }();
  return check;
}

platform::CommandRequest request(std::string name, std::string window, std::string url) {
  platform::CommandRequest r;
  r.name = std::move(name);
  r.args = nlohmann::json::object();
  // The window name is copied to the web view before it is moved into the window field; the other
  // way round the web view would get a moved-from string. Both carry the same name in these tests.
  r.webview = window;
  r.window = std::move(window);
  r.url = std::move(url);
  return r;
}

// The window matters as well as the address: the last two pages repeat the addresses of earlier
// ones in a window other than "main", to show that a grant is tied to its window.
struct Page {
  const char* name;
  const char* window;
  const char* url;
};

// The columns of the rights table below.
const Page kPages[] = {
    {"launcher", "main", "shell://localhost/index.html"},
    {"service", "main", "https://tamblin.app/chat?app=desktop"},
    {"subdomain", "main", "https://www.tamblin.app/chat"},
    {"plain http", "main", "http://tamblin.app/chat"},
    {"other host", "main", "https://example.com/"},
    {"launcher, other window", "settings", "shell://localhost/index.html"},
    {"service, other window", "settings", "https://tamblin.app/chat"},
};

// The characters line up with kPages by position. "YY---Y-" allows the launcher and the service
// page in "main" and the launcher page in "settings", and refuses the other four. A new page
// therefore needs a new character in each row.
struct RightsRow {
  std::string command;
  std::string allowed;  // one character per page of kPages: 'Y' or '-'
};

// GoogleTest finds this by argument-dependent lookup and prints the command when a case fails, in
// place of the raw bytes of the struct.
void PrintTo(const RightsRow& r, std::ostream* out) { *out << r.command; }

class Rights : public ::testing::TestWithParam<RightsRow> {};

TEST_P(Rights, ByPage) {
  const RightsRow& row = GetParam();
  // A row that is too short or too long would no longer match the pages it is meant for, so the
  // test stops before comparing.
  ASSERT_EQ(row.allowed.size(), std::size(kPages));
  for (std::size_t i = 0; i < std::size(kPages); ++i) {
    const Page& page = kPages[i];
    EXPECT_EQ(access()(request(row.command, page.window, page.url)).allowed, row.allowed[i] == 'Y')
        << row.command << " from " << page.name;
  }
}

// The cases are named by index because a GoogleTest name may hold only letters, digits and
// underscores, and the commands contain ':' and '|'. A failing case is thus found by its position
// in this list, or by the command printed with it.
INSTANTIATE_TEST_SUITE_P(
    Commands, Rights,
    ::testing::Values(
        //                                               launcher service sub http other  win:local win:service
        RightsRow{"plugin:window|title",                    "Y------"},
        RightsRow{"plugin:updater|check",                   "Y------"},
        RightsRow{"plugin:app|version",                     "Y------"},
        RightsRow{"plugin:opener|open_url",                 "YY-----"},
        RightsRow{"plugin:window|start_dragging",           "YY-----"},
        RightsRow{"plugin:window|internal_toggle_maximize", "YY-----"},
        // Application commands: local pages bypass the table in any window.
        RightsRow{"tamblin_check_update",                   "YY---Y-"},
        RightsRow{"tamblin_install_update",                 "YY---Y-"},
        RightsRow{"tamblin_restart",                        "YY---Y-"},
        // Unknown to the table: refused before any service sees them.
        RightsRow{"plugin:foo|bar",                         "-------"},
        RightsRow{"plugin:window|set_size",                 "-------"},
        RightsRow{"plugin:window|close",                    "-------"},
        RightsRow{"plugin:opener|open_path",                "-------"},
        RightsRow{"plugin:Window|title",                    "-------"},
        RightsRow{"plugin:window|Title",                    "-------"},
        RightsRow{"plugin:window|title ",                   "-------"},
        RightsRow{"plugin:opener|open_url|x",               "-------"},
        RightsRow{"plugin:",                                "-------"},
        // Other letter case is another application command: the launcher
        // page reaches the handler, which does not know it; other pages are
        // refused by the table.
        RightsRow{"TAMBLIN_RESTART",                        "Y----Y-"},
        RightsRow{"Tamblin_check_update",                   "Y----Y-"},
        RightsRow{"PLUGIN:window|title",                    "Y----Y-"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct HostileCase {
  std::string url;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.url; }

class HostileAddress : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAddress, GetsNothing) {
  // The rights table grants these three commands to both the launcher and the service page in
  // "main". A refusal here is therefore due to the address alone, not to the command or the
  // window.
  for (const char* command : {"plugin:opener|open_url", "tamblin_restart", "plugin:window|start_dragging"})
    EXPECT_FALSE(access()(request(command, "main", GetParam().url)).allowed) << command;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileAddress,
    ::testing::Values(HostileCase{"https://tamblin.app@evil.com/"}, HostileCase{"https://tamblin.app.evil.com/"},
                      HostileCase{"https://eviltamblin.app/"}, HostileCase{"https://tamblin.app:8443/"},
                      HostileCase{"https://tamblin.app./"}, HostileCase{"https://tamblin.app\\@evil.com/"},
                      HostileCase{"shell://localhost.evil.com/"}, HostileCase{"shell://localhost@evil.com/"},
                      HostileCase{"shell://localhost:8080/index.html"}, HostileCase{"shell://evil/index.html"},
                      HostileCase{"shell:localhost/index.html"}, HostileCase{"file:///index.html"},
                      HostileCase{"about:blank"}, HostileCase{""}, HostileCase{"data:text/html,<p>"},
                      HostileCase{"blob:https://tamblin.app/5f1c"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct OriginCase {
  std::string url;
  bool local;
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.url; }

class OriginOf : public ::testing::TestWithParam<OriginCase> {};

// Being local is worth more than a remote match, since local pages reach application commands
// without an entry in the table. That makes the exact border of this test matter.
TEST_P(OriginOf, IsLocalOnlyForTheAssetOrigin) {
  const Origin origin = origin_of(GetParam().url);
  EXPECT_EQ(std::holds_alternative<LocalOrigin>(origin), GetParam().local);
  // A remote origin keeps the address exactly as given, without normalizing it, so later pattern
  // matching sees what the page reported.
  if (const auto* remote = std::get_if<RemoteOrigin>(&origin)) {
    EXPECT_EQ(remote->url, GetParam().url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginOf,
    ::testing::Values(OriginCase{"shell://localhost/index.html", true}, OriginCase{"shell://localhost/", true},
                      OriginCase{"shell://localhost", true}, OriginCase{"shell://localhost/a?b#c", true},
                      OriginCase{"SHELL://localhost/index.html", true},
                      OriginCase{"shell://LOCALHOST/index.html", false},
                      OriginCase{"shell://localhost:1/index.html", false},
                      OriginCase{"shell://user@localhost/index.html", false},
                      OriginCase{"shell://localhost@evil.com/", false}, OriginCase{"shell://localhostx/", false},
                      OriginCase{"shell:///localhost/", false}, OriginCase{"shells://localhost/", false},
                      OriginCase{"https://localhost/", false}, OriginCase{"https://tamblin.app/", false},
                      OriginCase{"", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct ScopeCase {
  std::string page;
  nlohmann::json scope;
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.page; }

class OpenUrlScope : public ::testing::TestWithParam<ScopeCase> {};

// JSON arrays compare in order and with repeats, so this pins down how scopes are joined as well
// as what they contain.
TEST_P(OpenUrlScope, CombinesTheScopesOfTheKeptEntries) {
  const platform::AccessDecision decision = access()(request("plugin:opener|open_url", "main", GetParam().page));
  // A refused request has a null scope, so comparing it would only hide the real failure.
  ASSERT_TRUE(decision.allowed);
  EXPECT_EQ(decision.scope, GetParam().scope);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrlScope,
    ::testing::Values(
        ScopeCase{"shell://localhost/index.html",
                  nlohmann::json::parse(
                      R"({"allow":[{"url":"https://*"},{"url":"https://*"},{"url":"mailto:*"},{"url":"tel:*"}],
                          "deny":[]})")},
        ScopeCase{"https://tamblin.app/chat",
                  nlohmann::json::parse(R"({"allow":[{"url":"https://*"},{"url":"mailto:*"},{"url":"tel:*"}],
                                            "deny":[]})")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AccessDecision, CommandsWithoutScopeGetEmptyLists) {
  const auto empty = nlohmann::json::parse(R"({"allow":[],"deny":[]})");
  EXPECT_EQ(access()(request("plugin:window|start_dragging", "main", "https://tamblin.app/")).scope, empty);
  EXPECT_EQ(access()(request("tamblin_restart", "main", "shell://localhost/index.html")).scope, empty);
  // No entry covers the window "settings"; the call is allowed because local pages skip the table.
  // The scope still has both lists, so a handler can read them the same way on either path.
  EXPECT_EQ(access()(request("tamblin_restart", "settings", "shell://localhost/index.html")).scope, empty);
}

TEST(AccessDecision, RefusalCarriesNoScope) {
  const platform::AccessDecision decision = access()(request("plugin:opener|open_url", "main", "https://evil.com/"));
  EXPECT_FALSE(decision.allowed);
  // Null, not a pair of empty lists, which would look like an allowed command without a scope.
  EXPECT_TRUE(decision.scope.is_null());
}

}  // namespace
}  // namespace tamblin
