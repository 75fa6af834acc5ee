#include <gtest/gtest.h>

#include "platform/caller.hpp"

namespace tamblin::platform {
namespace {

TEST(Caller, CommandsAreJudgedByTheCommittedDocumentOfTheKeysKind) {
  struct Case {
    const char* what;
    Sender sender;
    const char* committed;
    bool pending;
    const char* judged_as;  // nullptr: refused
  };
  const Case cases[] = {
      {"launcher", Sender::Packaged, "shell://localhost/index.html", false, "shell://localhost/index.html"},
      {"service page", Sender::Service, "https://tamblin.app/chat", false, "https://tamblin.app/chat"},
      {"any load pending", Sender::Service, "https://tamblin.app/chat", true, nullptr},
      {"launcher, load pending", Sender::Packaged, "shell://localhost/index.html", true, nullptr},
      // A service page's message that arrives after the launcher committed.
      {"service key on the launcher", Sender::Service, "shell://localhost/index.html", false, nullptr},
      {"launcher key on a service page", Sender::Packaged, "https://tamblin.app/chat", false, nullptr},
      {"look-alike of the asset origin", Sender::Packaged, "shell://localhostx/", false, nullptr},
      {"asset origin with a port", Sender::Packaged, "shell://localhost:1/", false, nullptr},
      {"nothing committed yet", Sender::Packaged, "", false, nullptr},
  };
  for (const Case& c : cases) {
    auto judged = caller_address(c.sender, DocumentState{c.committed, c.pending});
    if (c.judged_as)
      EXPECT_EQ(judged, std::optional<std::string>(c.judged_as)) << c.what;
    else
      EXPECT_EQ(judged, std::nullopt) << c.what;
  }
}

TEST(Caller, OnlyChangesWithinTheOriginBelongToTheCommittedDocument) {
  struct Case {
    const char* committed;
    const char* now;
    bool same;
  };
  const Case cases[] = {
      {"https://tamblin.app/chat", "https://tamblin.app/chat?app=desktop#x", true},
      {"https://tamblin.app/chat", "https://tamblin.app", true},
      {"shell://localhost/index.html", "shell://localhost/other", true},
      {"https://tamblin.app/chat", "https://tamblin.app.evil.example/chat", false},
      {"https://tamblin.app/chat", "http://tamblin.app/chat", false},
      {"https://tamblin.app/chat", "shell://localhost/", false},
      {"about:blank", "about:blank#x", false},
      {"", "https://tamblin.app/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_same_document_change(c.committed, c.now), c.same) << c.now;
}

}  // namespace
}  // namespace tamblin::platform
