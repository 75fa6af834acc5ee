/*
 * Checks how a window's configured address becomes the one to load: a packaged path goes under the
 * asset origin, with a leading slash not doubled, and an address with a scheme passes through
 * unchanged.
 */
#include "platform/window_url.hpp"

#include <gtest/gtest.h>

namespace tamblin::platform {
namespace {

TEST(WindowUrl, PackagedPathsResolveAgainstTheAssetOriginAndURLsStayAsTheyAre) {
  struct Case {
    const char* url;
    const char* resolved;
  };
  // A scheme needs text before a colon that comes ahead of any slash, so ":x" is a path while
  // "about:blank" is an address.
  const Case cases[] = {
      {"index.html", "shell://localhost/index.html"},
      {"/index.html", "shell://localhost/index.html"},
      {"pages/a.html?x=1#y", "shell://localhost/pages/a.html?x=1#y"},
      {"", "shell://localhost/"},
      // A colon after the first slash belongs to the path.
      {"pages/a:b.html", "shell://localhost/pages/a:b.html"},
      {":x", "shell://localhost/:x"},
      {"https://tamblin.app/chat", "https://tamblin.app/chat"},
      {"shell://localhost/other.html", "shell://localhost/other.html"},
      {"about:blank", "about:blank"},
      {"data:text/html,hi", "data:text/html,hi"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_window_url(c.url), c.resolved) << c.url;
}

}  // namespace
}  // namespace tamblin::platform
