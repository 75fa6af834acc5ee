#include "updater/settings.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "config/generated_context.hpp"

namespace tamblin::updater {
namespace {

using json = nlohmann::json;

TEST(UpdaterSettings, ThisBuildsEntryIsAccepted) {
  const auto context = config::make_generated_context(kBuildSettings);
  ASSERT_TRUE(context) << context.error();
  const auto settings = read_updater_settings(context->config.plugins.at("updater"));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{std::string(kBuildSettings.update_endpoint)});
  EXPECT_EQ(settings->pubkey.size(), 152u);
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
  EXPECT_TRUE(settings->windows);
}

TEST(UpdaterSettings, ReadsFlagsAndNormalisesEndpoints) {
  const auto settings = read_updater_settings(json::parse(R"({
      "endpoints": ["HTTPS://Updates.example/{{target}}/latest.json", "http://updates.example"],
      "pubkey": "key", "dangerousInsecureTransportProtocol": true,
      "dangerousAcceptInvalidCerts": true, "dangerousAcceptInvalidHostnames": true})"));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->endpoints,
            (std::vector<std::string>{"https://Updates.example/{{target}}/latest.json", "http://updates.example/"}));
  EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
  EXPECT_TRUE(settings->dangerous_accept_invalid_hostnames);
}

TEST(UpdaterSettings, RejectedSettingsSayWhy) {
  const std::string insecure(kInsecureEndpointMessage);
  const struct {
    std::string_view entry, error;
  } cases[] = {
      {R"({"endpoints": ["http://u.example/latest.json"], "pubkey": "k"})", insecure},
      {R"({"endpoints": ["https://u.example/", "ftp://u.example/latest.json"], "pubkey": "k"})", insecure},
      {R"({"endpoints": ["http://u.example/"], "pubkey": "k", "dangerousInsecureTransportProtocol": false})", insecure},
      {R"({"endpoints": ["u.example/latest.json"], "pubkey": "k"})", "invalid URL `u.example/latest.json`: Bad scheme"},
      {R"({"endpoints": "https://u.example/", "pubkey": "k"})",
       "invalid type for `endpoints`: expected an array of URLs"},
      {R"({"endpoints": [1], "pubkey": "k"})", "invalid type for `endpoints`: expected an array of URLs"},
      {R"({"endpoints": ["https://u.example/"]})", "missing field `pubkey` in the updater settings"},
      {R"({"endpoints": [], "pubkey": null})", "invalid type for `pubkey`: expected a string"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": "yes"})",
       "invalid type for `dangerousAcceptInvalidCerts`: expected a boolean"},
      {R"({"pubkey": "k", "windows": []})", "invalid type for `windows`: expected an object"},
      {R"(null)", "invalid type for the updater settings: expected an object"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_updater_settings(json::parse(c.entry)), std::unexpected(std::string(c.error))) << c.entry;
  }
}

TEST(UpdaterSettings, EndpointsMayBeAbsent) {
  const auto settings = read_updater_settings(json{{"pubkey", "k"}});
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_TRUE(settings->endpoints.empty());
}

}  // namespace
}  // namespace tamblin::updater
