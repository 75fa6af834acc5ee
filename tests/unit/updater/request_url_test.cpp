#include "updater/request_url.hpp"

#include <gtest/gtest.h>

namespace tamblin::updater {
namespace {

BuildIdentity identity(std::string_view version) {
  return {.current_version = *parse_semver(version), .target = "darwin", .arch = "x86_64", .bundle_type = "app", .app_id = "app.tamblin.test"};
}

TEST(RequestUrl, FillsBothSpellingsOfEveryVariable) {
  const struct {
    std::string_view endpoint, version, filled;
  } cases[] = {
      {"https://u.example/latest.json", "1.1.1", "https://u.example/latest.json"},
      {"https://u.example/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}", "1.1.1",
       "https://u.example/darwin/x86_64/app/1.1.1"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "1.1.1", "https://u.example/darwin/x86_64/app/1.1.1"},
      {"https://u.example/{{target}}-%7B%7Btarget%7D%7D?v={{current_version}}&w={{current_version}}", "1.1.1",
       "https://u.example/darwin-darwin?v=1.1.1&w=1.1.1"},
      {"https://u.example/u?v={{current_version}}", "2.0.0-rc.1+build.7", "https://u.example/u?v=2.0.0-rc.1%2Bbuild.7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_endpoint_template(c.endpoint, identity(c.version)), c.filled) << c.endpoint;
    EXPECT_EQ(request_url(c.endpoint, identity(c.version)), std::string(c.filled)) << c.endpoint;
  }
}

TEST(RequestUrl, PercentEncodesControlsPlusDelAndHighBytes) {
  EXPECT_EQ(percent_encode_version("1.1.1"), "1.1.1");
  EXPECT_EQ(percent_encode_version("1.0.0+a-b.C"), "1.0.0%2Ba-b.C");
  EXPECT_EQ(percent_encode_version(std::string_view("\x00\x1f \x7f\x80\xff/?", 8)), "%00%1F %7F%80%FF/?");
}

TEST(RequestUrl, UnparsableResultIsTheParsersError) {
  BuildIdentity odd = identity("1.1.1");
  odd.target = "not a host";
  EXPECT_EQ(request_url("https://{{target}}/latest.json", odd),
            std::unexpected(std::string("invalid URL `https://not a host/latest.json`: Bad hostname")));
}

}  // namespace
}  // namespace tamblin::updater
