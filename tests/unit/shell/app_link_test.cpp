#include "shell/app_link.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamblin {
namespace {

TEST(AppLink, OpensOnlyPlainPathsOnTheService) {
  struct Case {
    std::string link;
    const char* address;  // nullptr: refused
  };
  const std::string long_query = "tamblin://chat?q=" + std::string(2048 - 17, 'a');
  const std::string long_address = "https://tamblin.app/" + long_query.substr(10);
  const Case cases[] = {
      // Accepted: the path and query move onto the service's origin.
      {"tamblin://chat", "https://tamblin.app/chat"},
      {"tamblin://chat/", "https://tamblin.app/chat/"},
      {"tamblin://", "https://tamblin.app/"},
      {"tamblin://chat/7d3c2a5e?app=desktop", "https://tamblin.app/chat/7d3c2a5e?app=desktop"},
      {"TAMBLIN://auth/callback?code=abc&state=x%2Fy", "https://tamblin.app/auth/callback?code=abc&state=x%2Fy"},
      {"tamblin://share/a%20b", "https://tamblin.app/share/a%20b"},
      {"tamblin://chat?next=https://evil.example/", "https://tamblin.app/chat?next=https://evil.example/"},
      {"tamblin://chat#composer", "https://tamblin.app/chat#composer"},
      {"tamblin://c/x.y.z", "https://tamblin.app/c/x.y.z"},
      {long_query, long_address.c_str()},
      // Other schemes, or the scheme without its "//".
      {"https://tamblin.app/chat", nullptr},
      {"tamblin:chat", nullptr},
      {"tamblin:https://evil.example/", nullptr},
      {"tamblinx://chat", nullptr},
      // Other hosts and users.
      {"tamblin://evil.example@tamblin.app/", nullptr},
      {"tamblin://user:pw@x/chat", nullptr},
      {"tamblin:////evil.example/x", nullptr},
      {"tamblin:///chat", nullptr},
      {"tamblin://%2F%2Fevil.example/x", nullptr},
      {"tamblin://%5Cevil.example", nullptr},
      {"tamblin://\\evil.example/", nullptr},
      {"tamblin://a%40evil.example", nullptr},
      {"tamblin://tamblin.app:8443/chat", nullptr},
      // A scheme inside the path.
      {"tamblin://https://evil.example/", nullptr},
      {"tamblin://javascript:alert(1)", nullptr},
      {"tamblin://x/data%3Atext", nullptr},
      // Dot segments, plain and encoded.
      {"tamblin://chat/../../evil", nullptr},
      {"tamblin://./chat", nullptr},
      {"tamblin://chat/%2e%2e/x", nullptr},
      {"tamblin://chat/.%2E", nullptr},
      {"tamblin://chat//x", nullptr},
      // Characters an address may not hold, and broken escapes.
      {"tamblin://chat x", nullptr},
      {"tamblin://chat\n", nullptr},
      {"tamblin://chat%0a", nullptr},
      {"tamblin://chat%", nullptr},
      {"tamblin://chat%zz", nullptr},
      {"tamblin://ch\xc3\xa4t", nullptr},
      {"tamblin://chat?q=<script>", nullptr},
      // More than 2 KiB.
      {long_query + "a", nullptr},
  };
  for (const Case& c : cases) {
    auto address = app_link_address(c.link, "tamblin.app");
    if (c.address) {
      // Ends the test on a refusal, since the address can't be read from a result that holds an
      // error.
      ASSERT_TRUE(address) << c.link << ": " << address.error();
      EXPECT_EQ(*address, c.address);
    } else {
      ASSERT_FALSE(address) << c.link << " opened " << *address;
      EXPECT_FALSE(address.error().empty());
    }
  }
}

TEST(AppLink, RefusalSaysWhy) {
  // This text lacks the scheme too, yet the reason given is its length: the size is checked before
  // anything else about the link is reported.
  EXPECT_EQ(app_link_address(std::string(3000, 'a'), "tamblin.app").error(), "the link is longer than 2 KiB");
  EXPECT_EQ(app_link_address("tamblin://a/../b", "tamblin.app").error(),
            "the link's path climbs with \".\" or \"..\"");
  EXPECT_EQ(app_link_address("tamblin://u@h", "tamblin.app").error(), "the link names a user");
}

}  // namespace
}  // namespace tamblin
