#include "updater/settings.hpp"

#include <gtest/gtest.h>

namespace tamblin::updater {
namespace {

UpdaterSettings with_endpoints(std::vector<std::string> endpoints, bool insecure = false) {
  UpdaterSettings settings;
  settings.endpoints = std::move(endpoints);
  settings.pubkey = "key";
  settings.dangerous_insecure_transport_protocol = insecure;
  return settings;
}

TEST(UpdaterSettings, CheckingNormalisesEndpointsAndKeepsTheRest) {
  UpdaterSettings given = with_endpoints(
      {"HTTPS://Updates.example/{{target}}/latest.json", "http://updates.example"}, /*insecure=*/true);
  given.dangerous_accept_invalid_certs = true;
  given.windows = WindowsInstallerOptions{.install_mode = "passive"};
  const auto settings = checked_updater_settings(given);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->endpoints,
            (std::vector<std::string>{"https://Updates.example/{{target}}/latest.json", "http://updates.example/"}));
  EXPECT_EQ(settings->pubkey, "key");
  EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
  ASSERT_TRUE(settings->windows);
  EXPECT_EQ(settings->windows->install_mode, "passive");
}

TEST(UpdaterSettings, RejectedSettingsSayWhy) {
  const std::string insecure(kInsecureEndpointMessage);
  const struct {
    std::vector<std::string> endpoints;
    std::string error;
  } cases[] = {
      {{"http://u.example/latest.json"}, insecure},
      {{"https://u.example/", "ftp://u.example/latest.json"}, insecure},
      {{"u.example/latest.json"}, "invalid URL `u.example/latest.json`: Bad scheme"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checked_updater_settings(with_endpoints(c.endpoints)), std::unexpected(c.error)) << c.endpoints.back();
  }
}

TEST(UpdaterSettings, EndpointsMayBeEmpty) {
  const auto settings = checked_updater_settings(with_endpoints({}));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_TRUE(settings->endpoints.empty());
}

}  // namespace
}  // namespace tamblin::updater
