/*
 * Checks how a page address is judged to belong to the service: the host is taken out of the URL
 * and compared with the service domain. Permission to request devices follows the same judgement
 * but also needs https.
 */
#include "shell/service_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamblin {
namespace {

TEST(ServicePages, HostOfAPageDecidesWhetherItIsTheService) {
  struct Case {
    const char* url;
    bool service;
  };
  const Case cases[] = {
      {"https://tamblin.app/chat?app=desktop", true},
      {"https://deep.sub.tamblin.app/x", true},
      {"https://user:pw@tamblin.app:8443/x#y", true},
      {"https://TAMBLIN.APP/", true},
      {"http://tamblin.app/", true},  // the scheme is the bridge script's business
      {"https://xtamblin.app/", false},
      {"https://tamblin.app.example.com/", false},
      {"https://app/", false},
      {"shell://localhost/index.html", false},
      {"data:text/html,<p>tamblin.app</p>", false},
      {"about:blank", false},
      // Addresses without a host of their own name one inside.
      {"blob:https://tamblin.app/7d3c2a5e-0000-4000-8000-000000000000", false},
      {"data:,https://tamblin.app/", false},
      {"about:https://tamblin.app/", false},
      {"view-source:https://tamblin.app/", false},
      {"https://evil.example/https://tamblin.app/", false},
      // Not the web view's canonical form: no guess at how it would be repaired.
      {"https://tamblin.app\\x/", false},
      {"https://tam blin.app/", false},
      {"https://[::1]/tamblin.app", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_service_host(url_host(c.url), "tamblin.app"), c.service) << c.url;
    EXPECT_EQ(is_service_page(c.url, "tamblin.app"), c.service) << c.url;
    EXPECT_EQ(may_request_devices(c.url, "tamblin.app"), c.service && std::string_view(c.url).starts_with("https:"))
        << c.url;
  }
}

TEST(ServicePages, HostsAreComparedWholeLabelsAtATime) {
  struct Case {
    const char* host;
    bool service;
  };
  // A subdomain needs a dot before the domain: "evil-tamblin.app" ends with the right letters but
  // is a different label. A trailing dot is refused too.
  const Case cases[] = {
      {"tamblin.app", true},        {"www.tamblin.app", true}, {"a.b.tamblin.app", true},
      {"evil-tamblin.app", false},  {"tamblin.app.evil.com", false}, {"tamblin.app.", false},
      {"app", false},               {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_service_host(c.host, "tamblin.app"), c.service) << c.host;
}

TEST(ServicePages, BridgeReachesTheDomainAndItsSubdomainsOverHttpsOnly) {
  // Two patterns are needed, because "*.tamblin.app" requires a dot before the domain and so
  // leaves out the bare one.
  EXPECT_EQ(service_bridge_pages("tamblin.app"),
            (std::vector<std::string>{"https://tamblin.app/*", "https://*.tamblin.app/*"}));
}

}  // namespace
}  // namespace tamblin
