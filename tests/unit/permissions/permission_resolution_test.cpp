// The resolution rules on small descriptions.
#include "permissions/permission_resolution.hpp"

#include <gtest/gtest.h>

namespace tamblin::permissions {
namespace {

ScopeSet allow_urls(std::initializer_list<const char*> urls) {
  ScopeSet scope;
  for (const char* url : urls) scope.allow.push_back({{"url", url}});
  return scope;
}

Manifests sample_manifests() {
  Manifests manifests;
  Manifest& window = manifests["core:window"];
  for (const char* command : {"title", "close"}) add_command_permissions(window, command);
  window.sets["default"] = {"allow-title"};
  Manifest& opener = manifests["opener"];
  add_command_permissions(opener, "open_url");
  opener.permissions["allow-default-urls"] = {.scope = allow_urls({"mailto:*"})};
  opener.permissions["allow-scoped"] = {.allow = {"open_url"}, .scope = allow_urls({"https://a/*"})};
  opener.sets["default"] = {"allow-open-url", "allow-default-urls"};
  manifests["core"].sets["default"] = {"core:window:default"};
  return manifests;
}

Capability local_main(std::string id, std::vector<Grant> grants) {
  return {.identifier = std::move(id), .windows = {"main"}, .local = true, .grants = std::move(grants)};
}

TEST(PermissionResolution, PairsOfPermissionsPerCommandUseHyphens) {
  Manifest m;
  add_command_permissions(m, "internal_toggle_maximize");
  ASSERT_EQ(m.permissions.size(), 2u);
  EXPECT_EQ(m.permissions.at("allow-internal-toggle-maximize").allow,
            std::vector<std::string>{"internal_toggle_maximize"});
  EXPECT_EQ(m.permissions.at("deny-internal-toggle-maximize").deny,
            std::vector<std::string>{"internal_toggle_maximize"});
}

TEST(PermissionResolution, FullNamesDropTheCorePrefix) {
  EXPECT_EQ(full_command_name("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(full_command_name("opener", "open_url"), "plugin:opener|open_url");
  EXPECT_EQ(full_command_name("", "tamblin_restart"), "tamblin_restart");
}

TEST(PermissionResolution, ScopeIdsCountFromOneInCapabilityOrder) {
  // Listed out of order: "b-second" is resolved after "a-first".
  auto table = resolve_permissions(
      sample_manifests(),
      {local_main("b-second", {{"opener:allow-scoped"}}),
       local_main("a-first", {{"core:default"}, {"opener:allow-open-url", allow_urls({"https://*"})}})});
  ASSERT_TRUE(table) << table.error();
  const auto& entries = table->allowed.at("plugin:opener|open_url");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].scope_id, 1u);
  EXPECT_EQ(entries[1].scope_id, 2u);
  EXPECT_EQ(nlohmann::json(table->command_scopes.at(2).allow), nlohmann::json::parse(R"([{"url":"https://a/*"}])"));
  EXPECT_FALSE(table->allowed.at("plugin:window|title")[0].scope_id);
  EXPECT_FALSE(table->allowed.contains("plugin:window|close"));
}

TEST(PermissionResolution, InlineScopeIsAddedToThePermissionsOwn) {
  auto table =
      resolve_permissions(sample_manifests(), {local_main("c", {{"opener:allow-scoped", allow_urls({"tel:*"})}})});
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(nlohmann::json(table->command_scopes.at(1).allow),
            nlohmann::json::parse(R"([{"url":"https://a/*"},{"url":"tel:*"}])"));
}

TEST(PermissionResolution, ScopeWithoutCommandGoesToTheServicesGlobalScope) {
  auto table = resolve_permissions(sample_manifests(), {local_main("c", {{"opener:default"}})});
  ASSERT_TRUE(table) << table.error();
  EXPECT_TRUE(table->command_scopes.empty());
  ASSERT_TRUE(table->global_scopes.contains("opener"));
  EXPECT_EQ(nlohmann::json(table->global_scopes.at("opener").allow), nlohmann::json::parse(R"([{"url":"mailto:*"}])"));
  // ... and every command of that service receives it.
  auto entries = resolve_access(*table, "plugin:opener|open_url", "main", "main", LocalOrigin{});
  ASSERT_TRUE(entries);
  EXPECT_EQ(nlohmann::json(command_scope(*table, "plugin:opener|open_url", *entries).allow),
            nlohmann::json::parse(R"([{"url":"mailto:*"}])"));
}

TEST(PermissionResolution, LocalThenOneRemoteEntryPerPattern) {
  Capability c = local_main("c", {{"tamblin_restart"}});
  c.remote_urls = {"https://a.test/*", "https://b.test/*"};
  auto table = resolve_permissions(sample_manifests(), {c});
  ASSERT_TRUE(table) << table.error();
  const auto& entries = table->allowed.at("tamblin_restart");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<LocalContext>(entries[0].context));
  EXPECT_EQ(std::get<RemoteContext>(entries[1].context).pattern.text(), "https://a.test/*");
  EXPECT_EQ(std::get<RemoteContext>(entries[2].context).pattern.text(), "https://b.test/*");
}

TEST(PermissionResolution, DenyWinsOverAllow) {
  auto table = resolve_permissions(sample_manifests(), {local_main("a", {{"core:window:allow-title"}}),
                                                        local_main("b", {{"core:window:deny-title"}})});
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->denied.at("plugin:window|title").size(), 1u);
  EXPECT_FALSE(resolve_access(*table, "plugin:window|title", "main", "main", LocalOrigin{}));
  // The denial is for local pages only; it takes nothing from other contexts.
  EXPECT_FALSE(resolve_access(*table, "plugin:window|title", "main", "main", RemoteOrigin{"https://a.test/"}));
}

TEST(PermissionResolution, WebViewPatternsGrantInAnyWindow) {
  Capability c{.identifier = "c", .webviews = {"panel-*"}, .local = true, .grants = {{"core:window:allow-title"}}};
  auto table = resolve_permissions(sample_manifests(), {c});
  ASSERT_TRUE(table) << table.error();
  EXPECT_TRUE(resolve_access(*table, "plugin:window|title", "other", "panel-1", LocalOrigin{}));
  EXPECT_FALSE(resolve_access(*table, "plugin:window|title", "panel-1", "main", LocalOrigin{}));
}

struct BadCase {
  Capability capability;
  std::string error_start;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.error_start; }

class ResolutionError : public ::testing::TestWithParam<BadCase> {};

TEST_P(ResolutionError, StopsResolution) {
  Manifests manifests = sample_manifests();
  manifests["loop"].sets["default"] = {"loop:default"};
  auto table = resolve_permissions(manifests, {GetParam().capability});
  ASSERT_FALSE(table);
  EXPECT_TRUE(table.error().starts_with(GetParam().error_start)) << table.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolutionError,
    ::testing::Values(
        BadCase{local_main("c", {{"core:window:allow-fly"}}), "capability c: unknown permission core:window:allow-fly"},
        BadCase{local_main("c", {{"nothing:default"}}), "capability c: unknown service nothing"},
        BadCase{local_main("c", {{"loop:default"}}), "capability c: permission set loop:default nests too deeply"},
        BadCase{Capability{.identifier = "c", .windows = {"ma[in"}}, "capability c: invalid glob pattern \"ma[in\""},
        BadCase{Capability{.identifier = "c", .windows = {"main"}, .remote_urls = {"https://a b/*"}},
                "capability c: invalid URL pattern \"https://a b/*\""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace tamblin::permissions
