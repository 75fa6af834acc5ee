// Where a link of a new app leads, with the app's other links followed.
#include "updater/link_target.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;

// The fields are in the order in which the loop below unpacks them.
struct Case {
  const char* name;
  std::map<std::string, std::string> links;  // the app's links: path -> target
  const char* link;                          // the one judged
  bool inside;
};

TEST(LinkStaysInside, FollowsTheAppsOwnLinks) {
  // In "through a chain", a leads to b/x, then c/x, then share/../x, which is x in the app. In "a
  // chain that ends outside", c is the app folder, b the folder above it and a one higher still.
  // Loops have to end and count as outside.
  const Case cases[] = {
      {"a sibling", {{"current", "tamblin"}}, "current", true},
      {"a folder", {{"lib", "share/lib"}}, "lib", true},
      {"up into the app", {{"share/back", "../tamblin"}}, "share/back", true},
      {"the app folder itself", {{"share/top", ".."}}, "share/top", true},
      {"itself, as dot", {{"share/here", "."}}, "share/here", true},
      {"a name that is not there", {{"dangling", "gone/away"}}, "dangling", true},
      {"a link to a link inside", {{"a", "b"}, {"b", "share/c"}}, "a", true},
      {"absolute", {{"etc", "/etc"}}, "etc", false},
      {"absolute into the app's own path", {{"self", "/opt/Tamblin/tamblin"}}, "self", false},
      {"empty target", {{"nothing", ""}}, "nothing", false},
      {"one level up", {{"up", "../outside"}}, "up", false},
      {"up from deep inside", {{"share/a/b", "../../../x"}}, "share/a/b", false},
      {"down and further up", {{"share/x", "../share/../../x"}}, "share/x", false},
      {"through a missing folder", {{"sneak", "missing/../../x"}}, "sneak", false},
      // share/top alone is the app folder and escape alone reads as share:
      // together they lead out.
      {"through another link", {{"share/top", ".."}, {"escape", "share/top/.."}}, "escape", false},
      {"through a chain", {{"a", "b/x"}, {"b", "c"}, {"c", "share/.."}}, "a", true},
      {"a chain that ends outside", {{"a", "b/.."}, {"b", "c/.."}, {"c", "."}}, "a", false},
      {"through a link to an absolute path", {{"to-etc", "etc-link/passwd"}, {"etc-link", "/etc"}}, "to-etc", false},
      {"a loop", {{"loop", "loop"}}, "loop", false},
      {"a loop of two", {{"a", "b/x"}, {"b", "a/y"}}, "a", false},
  };
  for (const auto& [name, links, link, inside] : cases) {
    // Stands in for the file system: a path in the case's map is a link, and any other path, be it
    // file, folder or missing, is not.
    const LinkReader read_link = [&](const fs::path& path) -> std::optional<std::string> {
      // Normalised first, so that share/../lib finds the key lib.
      const auto found = links.find(path.lexically_normal().string());
      if (found == links.end()) return std::nullopt;
      return found->second;
    };
    // The lookup with at() throws if a case judges a link that its own map does not hold.
    EXPECT_EQ(link_stays_inside(link, links.at(link), read_link), inside) << name;
  }
}

}  // namespace
}  // namespace tamblin::updater
