#include "updater/proxy_choice.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::updater {
namespace {

using Answer = std::vector<std::string>;

TEST(ProxyChoice, TheDesktopAnswerBecomesLibcurlsWhenNoVariableIsSet) {
  struct Case {
    Answer desktop;
    std::optional<std::string> curl;
  };
  const Case cases[] = {
      {{"direct://"}, ""},
      {{"http://proxy.corp:3128"}, "http://proxy.corp:3128"},
      {{"http://user:secret@proxy.corp:3128"}, "http://user:secret@proxy.corp:3128"},
      {{"https://proxy.corp:443"}, "https://proxy.corp:443"},
      {{"socks://proxy.corp:1080"}, "socks5h://proxy.corp:1080"},
      {{"socks5://proxy.corp:1080"}, "socks5h://proxy.corp:1080"},
      {{"socks4a://proxy.corp:1080"}, "socks4a://proxy.corp:1080"},
      {{"socks4://proxy.corp:1080"}, "socks4://proxy.corp:1080"},
      // The first answer libcurl can use wins.
      {{"ftp://proxy.corp:21", "http://second:8080", "direct://"}, "http://second:8080"},
      {{"http://first:8080", "direct://"}, "http://first:8080"},
      // Nothing usable, or no answer: libcurl's own handling.
      {{"ftp://proxy.corp:21", "nonsense", "http://"}, std::nullopt},
      {{}, std::nullopt},
  };
  auto no_variables = [](const char*) { return std::optional<std::string>(); };
  for (const Case& c : cases) {
    std::string asked;
    auto desktop = [&](std::string_view url) {
      asked = url;
      return c.desktop;
    };
    EXPECT_EQ(curl_proxy_for("https://tamblin.app/updates/latest.json", desktop, no_variables), c.curl)
        << (c.desktop.empty() ? "(none)" : c.desktop[0]);
    EXPECT_EQ(asked, "https://tamblin.app/updates/latest.json");
  }
  EXPECT_EQ(curl_proxy_for("https://tamblin.app/", nullptr, no_variables), std::nullopt);
}

TEST(ProxyChoice, AProxyVariableWinsAndTheDesktopIsNotAsked) {
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    std::map<std::string, std::string> environment = {{variable, "http://from-env:3128"}};
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = environment.find(name);
      return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    bool asked = false;
    auto desktop = [&](std::string_view) {
      asked = true;
      return Answer{"http://desktop:8080"};
    };
    EXPECT_EQ(curl_proxy_for("https://tamblin.app/", desktop, lookup), std::nullopt) << variable;
    EXPECT_FALSE(asked) << variable;
    // An empty variable is no proxy setting.
    environment[variable] = "";
    EXPECT_EQ(curl_proxy_for("https://tamblin.app/", desktop, lookup), "http://desktop:8080") << variable;
  }
}

}  // namespace
}  // namespace tamblin::updater
