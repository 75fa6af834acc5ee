/*
 * Checks how the path of an archive entry becomes a path inside the bundle, or is refused with a
 * text. The first table covers paths that are accepted and cleaned up, the second those that must
 * be refused. Both run through bundle_relative_path, which returns either the path or the message.
 */
#include "updater/entry_path.hpp"

#include <gtest/gtest.h>

namespace tamblin::updater {
namespace {

struct Placed {
  const char* entry;
  const char* relative;
};

// The first part is dropped whatever its name, and an empty result stands for the bundle folder
// itself. Doubled slashes, "." parts and a final slash disappear. "..data" is an ordinary name, as
// only a part that is exactly ".." is refused.
TEST(BundleRelativePath, DropsTheBundleDirectoryName) {
  const Placed cases[] = {
      {"Tamblin.app", ""},
      {"Tamblin.app/", ""},
      {"Tamblin.app/Contents/MacOS/tamblin", "Contents/MacOS/tamblin"},
      {"Other Name.app/Contents/Info.plist", "Contents/Info.plist"},
      {"Tamblin.app//Contents/./Resources/", "Contents/Resources"},
      {"Tamblin.app/..data", "..data"},
  };
  for (const auto& [entry, relative] : cases) {
    auto placed = bundle_relative_path(entry);
    ASSERT_TRUE(placed) << entry << ": " << placed.error();
    EXPECT_EQ(placed->string(), relative) << entry;
  }
}

struct Refused {
  const char* entry;
  const char* message;
};

// The messages are compared whole and quote the entry as it was written, so a change of wording
// has to be made here too.
TEST(BundleRelativePath, RefusesPathsThatCouldLeaveTheBundle) {
  const Refused cases[] = {
      {"./Tamblin.app/Contents",
       "the update archive entry `./Tamblin.app/Contents` starts with `./`, which is not allowed"},
      {".", "the update archive entry `.` starts with `./`, which is not allowed"},
      {"/etc/passwd", "the update archive entry `/etc/passwd` has an absolute path, which is not allowed"},
      {"Tamblin.app/../x", "the update archive entry `Tamblin.app/../x` contains `..`, which is not allowed"},
      {"../Tamblin.app/x", "the update archive entry `../Tamblin.app/x` contains `..`, which is not allowed"},
      {"Tamblin.app/Contents/../../x",
       "the update archive entry `Tamblin.app/Contents/../../x` contains `..`, which is not allowed"},
      {"Tamblin.app/..", "the update archive entry `Tamblin.app/..` contains `..`, which is not allowed"},
      {"", "the update archive entry `` has an empty path"},
  };
  for (const auto& [entry, message] : cases) {
    auto placed = bundle_relative_path(entry);
    ASSERT_FALSE(placed) << entry;
    EXPECT_EQ(placed.error(), message);
  }
}

}  // namespace
}  // namespace tamblin::updater
