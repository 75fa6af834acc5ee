/*
 * Checks how an update manifest is turned into the one entry to download. Each JSON document goes
 * through read_manifest, which validates it as a whole, and then through choose_platform_entry,
 * which picks an entry by a list of target keys tried in order. Both steps report failure as text,
 * so one table can compare either the chosen URL or the exact error. Further tests cover the order
 * of the keys, the clean-up of the version, and the notes and publication time that the manifest
 * keeps.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

namespace tamblin::updater {
namespace {

using json = nlohmann::json;

// The reading cases use these fixed keys whatever machine the tests run on, so their outcomes do
// not depend on the host.
const std::vector<std::string> kDarwinKeys = target_keys("darwin", "x86_64", "app");

// Success and failure share one string, so a case that fails for another reason than expected
// shows up as a different text.
struct ReadCase {
  std::string name;
  std::string document;
  std::string outcome;  // the chosen download URL, or the error text
};

TEST(Manifest, TargetKeysMostSpecificFirst) {
  EXPECT_EQ(kDarwinKeys, (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
  EXPECT_EQ(target_keys("linux", "aarch64", "app"), (std::vector<std::string>{"linux-aarch64-app", "linux-aarch64"}));
}

TEST(Manifest, ReadingAndChoosingTheEntry) {
  // Both keys are named in the order in which they were tried.
  const std::string not_found =
      "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the response "
      "`platforms` object";
  // The cases start with documents that give a URL: the flat form, with one download at the top
  // level, and the form with an entry per target. An empty `platforms` object still counts as the
  // second form and ends in the not-found error, while null counts as absent. The rest are
  // refused, each for one defect, and the messages name the field. Entries for other machines are
  // validated too, so one bad address there rejects the whole manifest.
  const ReadCase cases[] = {
      {"flat form", R"({"version": "1.2.0", "url": "https://x.example/flat.tgz", "signature": "s"})",
       "https://x.example/flat.tgz"},
      {"flat form with null platforms",
       R"({"version": "1.2.0", "platforms": null, "url": "https://x.example/flat.tgz", "signature": "s"})",
       "https://x.example/flat.tgz"},
      {"per-target form, kind-specific key first",
       R"({"version": "1.2.0", "platforms": {
            "darwin-x86_64": {"url": "https://x.example/plain.tgz", "signature": "s"},
            "darwin-x86_64-app": {"url": "https://x.example/app.tgz", "signature": "s"}}})",
       "https://x.example/app.tgz"},
      {"per-target form, second key",
       R"({"version": "1.2.0", "platforms": {
            "linux-x86_64": {"url": "https://x.example/linux.tgz", "signature": "s"},
            "darwin-x86_64": {"url": "https://x.example/plain.tgz", "signature": "s"}}})",
       "https://x.example/plain.tgz"},
      {"per-target form ignores the top-level url",
       R"({"version": "1.2.0", "url": "not a url", "signature": null, "platforms": {
            "darwin-x86_64": {"url": "https://x.example/plain.tgz", "signature": "s"}}})",
       "https://x.example/plain.tgz"},
      {"download scheme not restricted",
       R"({"version": "1.2.0", "platforms": {"darwin-x86_64": {"url": "http://x.example/a.tgz", "signature": "s"}}})",
       "http://x.example/a.tgz"},
      {"unknown members and extra entry members skipped",
       R"({"version": "1.2.0", "extra": [1], "notes": null, "pub_date": null, "platforms": {
            "darwin-x86_64": {"url": "https://x.example/a.tgz", "signature": "s", "size": 5}}})",
       "https://x.example/a.tgz"},
      {"no entry for this machine", R"({"version": "1.2.0", "platforms": {}})", not_found},
      {"name instead of version", R"({"name": "1.2.0", "url": "https://x.example/a.tgz", "signature": "s"})",
       "https://x.example/a.tgz"},
      {"version and name both given",
       R"({"version": "1.2.0", "name": "1.2.0", "url": "https://x.example/a.tgz", "signature": "s"})",
       "duplicate field `version` (given as both `version` and `name`)"},
      {"version missing", R"({"url": "https://x.example/a.tgz", "signature": "s"})", "missing field `version`"},
      {"version not a string", R"({"version": 1, "url": "https://x.example/a.tgz", "signature": "s"})",
       "invalid type for `version`: expected a string"},
      {"upper-case V", R"({"version": "V1.2.0", "url": "https://x.example/a.tgz", "signature": "s"})",
       "invalid value for `version`: invalid character in major version number"},
      {"leading zero", R"({"version": "1.02.0", "url": "https://x.example/a.tgz", "signature": "s"})",
       "invalid value for `version`: leading zero in minor version number"},
      {"notes of the wrong type",
       R"({"version": "1.2.0", "notes": 5, "url": "https://x.example/a.tgz", "signature": "s"})",
       "invalid type for `notes`: expected a string or null"},
      {"pub_date malformed",
       R"({"version": "1.2.0", "pub_date": "2024-02-30T00:00:00Z", "url": "https://x.example/a.tgz", "signature": "s"})",
       "invalid value for `pub_date`: input is out of range"},
      {"pub_date of the wrong type",
       R"({"version": "1.2.0", "pub_date": 20240101, "url": "https://x.example/a.tgz", "signature": "s"})",
       "invalid type for `pub_date`: expected a string or null"},
      {"flat form without url", R"({"version": "1.2.0", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {"flat form with null url", R"({"version": "1.2.0", "url": null, "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {"flat form without signature", R"({"version": "1.2.0", "url": "https://x.example/a.tgz"})",
       "the `signature` field was not set on the updater response"},
      {"flat url of the wrong type", R"({"version": "1.2.0", "url": 7, "signature": "s"})",
       "invalid type for `url`: expected a string or null"},
      {"flat url not a URL", R"({"version": "1.2.0", "url": "downloads/a.tgz", "signature": "s"})",
       "invalid URL `downloads/a.tgz`: Bad scheme"},
      {"platforms of the wrong type", R"({"version": "1.2.0", "platforms": []})",
       "invalid type for `platforms`: expected an object or null"},
      {"entry without url", R"({"version": "1.2.0", "platforms": {"darwin-x86_64": {"signature": "s"}}})",
       "missing field `url` in platform `darwin-x86_64`"},
      {"entry without signature",
       R"({"version": "1.2.0", "platforms": {"darwin-x86_64": {"url": "https://x.example/a.tgz"}}})",
       "missing field `signature` in platform `darwin-x86_64`"},
      {"entry signature null",
       R"({"version": "1.2.0", "platforms": {"darwin-x86_64": {"url": "https://x.example/a.tgz", "signature": null}}})",
       "invalid type for `signature`: expected a string in platform `darwin-x86_64`"},
      {"another machine's broken entry rejects the manifest",
       R"({"version": "1.2.0", "platforms": {
            "darwin-x86_64": {"url": "https://x.example/a.tgz", "signature": "s"},
            "windows-x86_64": {"url": "https://bad host/", "signature": "s"}}})",
       "invalid URL `https://bad host/`: Bad hostname"},
      {"not an object", R"(["1.2.0"])", "invalid type for the update manifest: expected an object"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to a failure, since the comparison below shows just the two texts.
    SCOPED_TRACE(c.name);
    const auto manifest = read_manifest(json::parse(c.document));
    // The entry is looked up only in a manifest that could be read. Otherwise the reading error is
    // wrapped in the same result type, because both branches of the conditional need a common one.
    const auto entry = manifest ? choose_platform_entry(*manifest, kDarwinKeys)
                                : std::expected<PlatformEntry, std::string>(std::unexpected(manifest.error()));
    EXPECT_EQ(entry ? entry->url : entry.error(), c.outcome);
  }
}

TEST(Manifest, VersionLosesLeadingLowerCaseVs) {
  // Repeated lower-case v's are removed, while the pre-release and build parts stay:
  // vv1.2.0-rc.1+b becomes 1.2.0-rc.1+b. An upper-case V is refused, as the table above shows.
  const struct {
    std::string_view written, canonical;
  } cases[] = {{"v1.2.0", "1.2.0"}, {"vv1.2.0-rc.1+b", "1.2.0-rc.1+b"}, {"1.2.0", "1.2.0"}};
  for (const auto& c : cases) {
    // A braced list of pairs that each start with a string becomes a JSON object, so no text has
    // to be parsed here.
    const auto manifest =
        read_manifest(json{{"version", c.written}, {"url", "https://x.example/a"}, {"signature", "s"}});
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version.to_string(), c.canonical);
  }
}

TEST(Manifest, KeepsNotesAndPublicationTime) {
  const auto manifest = read_manifest(json::parse(
      R"({"version": "1.2.0", "notes": "Faster start", "pub_date": "2024-05-01T10:00:00.5+02:00",
          "url": "https://x.example/a", "signature": "s"})"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->notes, "Faster start");
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(manifest->pub_date);
  // The offset is kept in minutes, so +02:00 gives 2 * 60 = 120.
  EXPECT_EQ(manifest->pub_date->offset_minutes, 120);
  // The fraction is scaled by its place and not read as a whole number: .5 of a second is
  // 500000000 nanoseconds, not 5.
  EXPECT_EQ(manifest->pub_date->nanosecond, 500'000'000u);
}

}  // namespace
}  // namespace tamblin::updater
