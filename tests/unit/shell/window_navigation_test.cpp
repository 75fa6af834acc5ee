/*
 * Runs two tables of addresses through the window's navigation rules. The first table builds a
 * request from a target, the page now shown, who started the load and whether a server redirected
 * it, and compares the verdict. The second asks which host, if any, has to be named for a page.
 * Both pass "tamblin.app" as the service's host, so what counts as foreign is measured against
 * that name.
 */
#include "shell/window_navigation.hpp"

#include <gtest/gtest.h>

namespace tamblin {
namespace {

using platform::NavigationRequest;
using platform::NavigationVerdict;

// Its host equals the service host given to both functions, so rows that start here start on the
// service's own page.
constexpr const char* kChat = "https://tamblin.app/chat?app=desktop";
constexpr const char* kLauncher = "shell://localhost/index.html";

// Folds two request flags into one column: Page sets neither, PageByUser sets user_gesture and
// Shell sets by_shell. A shell load with a user gesture therefore can't be written in this table.
enum By { Page, PageByUser, Shell };

TEST(WindowNavigation, EachNavigationIsJudgedByWhereItGoesAndWhoStartedIt) {
  struct Case {
    const char* name;
    const char* target;
    // The page the window shows when the request comes; empty before the first page.
    const char* committed;
    By by;
    // A redirected load keeps its starter, so Shell with true means the shell's own load was sent
    // on by a server.
    bool redirect;
    NavigationVerdict verdict;
  };
  using enum NavigationVerdict;
  // The same kind of step can get different verdicts depending on the starter: a redirect to
  // another HTTPS site is Load when a page began it (id.example.net) but OpenOutside when the
  // shell did (evil.example/phish).
  const Case cases[] = {
      // The packaged launcher: only the shell opens it.
      {"the shell's first page", kLauncher, "", Shell, false, Load},
      {"the shell reloads the launcher", kLauncher, "https://evil.example/", Shell, false, Load},
      {"a service page sends the window to the launcher", "shell://localhost/index.html#offline", kChat, Page, false,
       Refuse},
      {"the same, clicked", "shell://localhost/index.html#offline", kChat, PageByUser, false, Refuse},
      {"another site sends the window to the launcher", kLauncher, "https://evil.example/", PageByUser, false, Refuse},
      {"capital letters change nothing", "SHELL://localhost/index.html", kChat, Page, false, Refuse},
      {"a server redirects to the launcher", kLauncher, kChat, Page, true, Refuse},
      {"even in the shell's own load", kLauncher, kChat, Shell, true, Refuse},
      {"the launcher moves within itself", "shell://localhost/index.html#offline", kLauncher, Page, false, Load},
      {"no page before the first", kLauncher, "", Page, false, Refuse},
      // Plain HTTP never loads; the browser gets it when the user asked.
      {"a script sends the window to http", "http://tamblin.app/login", kChat, Page, false, Refuse},
      {"a clicked http link", "http://example.com/", kChat, PageByUser, false, OpenOutside},
      {"a form posts to http", "http://example.com/collect", "https://evil.example/", PageByUser, false, OpenOutside},
      {"a server redirects a click to http", "http://example.com/", kChat, PageByUser, true, OpenOutside},
      {"a server redirects a script's load to http", "http://example.com/", kChat, Page, true, Refuse},
      {"HTTP in capitals", "HTTP://example.com/", kChat, PageByUser, false, OpenOutside},
      // A page may take the window to another HTTPS site (sign-in pages).
      {"a sign-in page on another site", "https://accounts.example.com/signin", kChat, PageByUser, false, Load},
      {"a page's own script", "https://accounts.example.com/signin", kChat, Page, false, Load},
      {"its redirects", "https://id.example.net/step2", "https://accounts.example.com/", Page, true, Load},
      {"back to the service", kChat, "https://accounts.example.com/", Page, true, Load},
      // A link into the app stays on the service.
      {"the shell opens a link into the app", "https://tamblin.app/share/1", kChat, Shell, false, Load},
      {"which redirects within the service", "https://tamblin.app/login?next=/share/1", kChat, Shell, true, Load},
      {"or to a subdomain of it", "https://auth.tamblin.app/login", kChat, Shell, true, Load},
      {"but not on to another site", "https://evil.example/phish", kChat, Shell, true, OpenOutside},
      {"nor to a look-alike", "https://tamblin.app.evil.example/", kChat, Shell, true, OpenOutside},
      {"nor to the service over http", "http://tamblin.app/", kChat, Shell, true, OpenOutside},
      // What the engine decides on its own terms.
      {"about:blank", "about:blank", kChat, Page, false, Load},
      {"a download from a blob", "blob:https://tamblin.app/7d3c2a5e-0000-4000-8000-000000000000", kChat, PageByUser,
       false, Load},
  };
  for (const Case& c : cases) {
    const NavigationRequest request{.target = c.target,
                                    .committed = c.committed,
                                    .by_shell = c.by == Shell,
                                    .redirect = c.redirect,
                                    .user_gesture = c.by == PageByUser};
    EXPECT_EQ(decide_navigation(request, "tamblin.app"), c.verdict) << c.name;
  }
}

TEST(WindowNavigation, OnlyPagesOfAnotherSiteAreNamed) {
  struct Case {
    const char* committed;
    const char* host;
  };
  // An empty host means there is nothing to name. Subdomains match at a dot, so
  // deep.sub.tamblin.app belongs to the service and xtamblin.app does not. The answer is in lower
  // case without the port, as Evil.Example:8443 gives evil.example, and a blob address is judged
  // by the address inside it.
  const Case cases[] = {
      {kChat, ""},
      {"https://deep.sub.tamblin.app/x", ""},
      {"https://TAMBLIN.APP/login", ""},
      {kLauncher, ""},
      {"", ""},
      {"about:blank", ""},
      {"https://accounts.example.com/signin?x=1", "accounts.example.com"},
      {"https://tamblin.app.evil.example/login", "tamblin.app.evil.example"},
      {"https://xtamblin.app/", "xtamblin.app"},
      {"https://Evil.Example:8443/", "evil.example"},
      {"http://tamblin.app/", "tamblin.app"},  // never loads; named if it did
      {"blob:https://evil.example/7d3c2a5e-0000-4000-8000-000000000000", "evil.example"},
      {"blob:https://tamblin.app/7d3c2a5e-0000-4000-8000-000000000000", ""},
      {"https://xn--tmbln-0qa.example/", "xn--tmbln-0qa.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(foreign_host(c.committed, "tamblin.app"), c.host) << c.committed;
}

}  // namespace
}  // namespace tamblin
