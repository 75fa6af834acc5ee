/*
 * Checks how the build settings and a version become the updater's settings and its identity. The
 * endpoint must pass through as the sole list entry, and an endpoint on plain http must give an
 * error in place of settings.
 */
#include "shell/updater_setup.hpp"

#include <gtest/gtest.h>

namespace tamblin {
namespace {

TEST(UpdaterSetup, SettingsHoldTheEndpointTheKeyAndThePassiveInstallMode) {
  const auto settings = updater_settings(kBuildSettings);
  // Stops the test on an error, because the lines below dereference the result.
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{std::string(kBuildSettings.update_endpoint)});
  EXPECT_EQ(settings->pubkey.size(), 152u);
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol || settings->dangerous_accept_invalid_certs ||
               settings->dangerous_accept_invalid_hostnames);
  ASSERT_TRUE(settings->windows);
  EXPECT_EQ(settings->windows->install_mode, "passive");
}

TEST(UpdaterSetup, AnInsecureEndpointStopsStartUp) {
  // Works on a copy with just the endpoint changed, so the expected error can come from nothing
  // else.
  BuildSettings build = kBuildSettings;
  build.update_endpoint = "http://tamblin.app/updates/latest.json";
  EXPECT_EQ(updater_settings(build), std::unexpected(std::string(updater::kInsecureEndpointMessage)));
}

TEST(UpdaterSetup, IdentityIsThisBuilds) {
  const auto identity = updater_identity(kBuildSettings, *parse_semver("1.1.1"));
  EXPECT_EQ(identity.current_version.to_string(), "1.1.1");
  EXPECT_EQ(identity.target, kBuildSettings.update_target);
  EXPECT_EQ(identity.arch, kBuildSettings.update_arch);
  EXPECT_EQ(identity.bundle_type, "app");
  EXPECT_EQ(identity.app_id, kBuildSettings.identifier);
}

}  // namespace
}  // namespace tamblin
