#include "base/command_name.hpp"

#include <gtest/gtest.h>

namespace tamblin {
namespace {

TEST(CommandName, ServiceNamesSplitAtTheFirstBarAndEverythingElseIsTheApplications) {
  struct Case {
    const char* name;
    std::optional<std::pair<std::string_view, std::string_view>> service_command;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", std::pair{"opener", "open_url"}},
      {"plugin:window|start_dragging", std::pair{"window", "start_dragging"}},
      {"plugin:a|b|c", std::pair{"a", "b|c"}},
      {"plugin:opener", std::pair{"opener", ""}},
      {"plugin:|x", std::pair{"", "x"}},
      {"tamblin_restart", std::nullopt},
      {"Plugin:opener|open_url", std::nullopt},
      {"xplugin:opener|open_url", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_service_command(c.name);
    EXPECT_EQ(is_application_command(c.name), !c.service_command);
    ASSERT_EQ(parsed.has_value(), c.service_command.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->service, c.service_command->first);
    EXPECT_EQ(parsed->command, c.service_command->second);
  }
}

TEST(CommandName, AComposedNameParsesBackIntoItsParts) {
  for (auto [service, command] : {std::pair{"opener", "open_url"}, std::pair{"window", "start_dragging"}}) {
    std::string name = service_command_name(service, command);
    EXPECT_EQ(name, "plugin:" + std::string(service) + "|" + command);
    auto parsed = parse_service_command(name);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->service, service);
    EXPECT_EQ(parsed->command, command);
  }
}

}  // namespace
}  // namespace tamblin
