// Unpacking archives made in memory: what is recreated, and what is refused.
#include "updater/unpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "archive_builder.hpp"
#include "test_support.hpp"
#include "updater/memory_cap.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

// The two properties of a path that unpacking has to reproduce: permission bits and modification
// time in whole seconds.
struct Stat {
  unsigned mode;
  long long mtime;
};

Stat stat_of(const fs::path& path) {
  // lstat describes a link itself, not its target. If it fails, the zeroed struct yields mode 0
  // and time 0 beside the reported failure.
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  // The mask 07777 keeps the setuid, setgid and sticky bits, so a file unpacked as 06755 would not
  // pass for 0755.
  return {static_cast<unsigned>(info.st_mode & 07777), static_cast<long long>(info.st_mtim.tv_sec)};
}

// Every path under `root`, relative to it.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> paths;
  // The iterator does not descend into linked folders by default, so a link is listed as one path
  // and what lies behind it stays out of the set.
  for (const auto& item : fs::recursive_directory_iterator(root))
    paths.insert(item.path().lexically_relative(root).string());
  return paths;
}

// One archive that must be refused. The error only has to begin with message_start, so a case can
// leave out the end of a long message.
struct Hostile {
  const char* name;
  std::vector<ArchiveEntry> entries;
  std::string message_start;
};

// Gives each test an empty destination and, beside it, a folder with a sentinel file. An entry
// that escapes by `../outside` would land next to that sentinel, where expect_refused looks for
// it.
class Unpacking : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(destination_);
    // Mode 0700 differs from the 0755 that tests expect afterwards, so a passing check shows that
    // unpacking set the mode.
    fs::permissions(destination_, fs::perms::owner_all);  // as a fresh working directory
    fs::create_directories(outside_);
    testing::write_file(outside_ / "sentinel", "untouched");
  }
  // Packs the entries into a gzipped tar first. Tests that need headers without matching data
  // build the bytes themselves and call unpack_update_archive directly.
  std::expected<void, std::string> unpack(const std::vector<ArchiveEntry>& entries) {
    return unpack_update_archive(testing::make_tar_gz(entries), destination_);
  }
  // Each case is refused with its text and leaves nothing outside.
  void expect_refused(const std::vector<Hostile>& cases);
  // Has to be declared before the two paths below: members are initialized in declaration order,
  // and both paths are derived from it.
  testing::ScratchDirectory scratch_;
  const fs::path destination_ = scratch_.path() / "extract";
  const fs::path outside_ = scratch_.path() / "outside";
};

// The leading `Tamblin` is dropped, so `Tamblin/Contents` becomes `Contents` in the destination.
// Modes must arrive unchanged by the umask (0666 stays 0666), except that 06755 loses its setuid
// and setgid bits and becomes 0755.
TEST_F(Unpacking, RecreatesDirectoriesFilesAndLinksWithModesAndTimes) {
  ASSERT_TRUE(unpack({
      {"Tamblin", Kind::directory, 0755, 1'600'000'000, ""},
      {"Tamblin/Contents", Kind::directory, 0750, 1'600'000'100, ""},
      {"Tamblin/Contents/MacOS", Kind::directory, 0755, 1'600'000'200, ""},
      {"Tamblin/Contents/MacOS/tamblin", Kind::file, 0755, 1'600'000'300, "#!/bin/sh\n"},
      {"Tamblin/Contents/Resources/notes.txt", Kind::file, 0640, 1'600'000'400, "notes"},
      {"Tamblin/Contents/shared.txt", Kind::file, 0666, 1'600'000'500, "no mask"},
      {"Tamblin/Contents/setuid", Kind::file, 06755, 1'600'000'600, "plain"},
      {"Tamblin/Contents/Current", Kind::symlink, 0777, 1'600'000'700, "MacOS/tamblin"},
  }));

  // `Contents/Resources` has no entry of its own and must still be created for the file inside it.
  EXPECT_EQ(tree(destination_), (std::set<std::string>{"Contents", "Contents/MacOS", "Contents/MacOS/tamblin",
                                                       "Contents/Resources", "Contents/Resources/notes.txt",
                                                       "Contents/shared.txt", "Contents/setuid", "Contents/Current"}));
  struct Expected {
    const char* path;
    unsigned mode;
    long long mtime;
  };
  // `Contents` must keep the time 1'600'000'100 although files and folders are created in it
  // later, which would renew it; folder times therefore have to be set after the contents.
  // `Contents/Resources` is left out because no entry gives it a time.
  const Expected expected[] = {
      {"Contents", 0750, 1'600'000'100},
      {"Contents/MacOS", 0755, 1'600'000'200},
      {"Contents/MacOS/tamblin", 0755, 1'600'000'300},
      {"Contents/Resources/notes.txt", 0640, 1'600'000'400},
      {"Contents/shared.txt", 0666, 1'600'000'500},
      {"Contents/setuid", 0755, 1'600'000'600},
  };
  // The bundle directory takes the mode of its entry; its time is renewed
  // once it is in place.
  EXPECT_EQ(stat_of(destination_).mode, 0755u);
  for (const auto& [path, mode, mtime] : expected) {
    const Stat got = stat_of(destination_ / path);
    EXPECT_EQ(got.mode, mode) << path;
    EXPECT_EQ(got.mtime, mtime) << path;
  }
  EXPECT_EQ(testing::read_file(destination_ / "Contents/MacOS/tamblin"), "#!/bin/sh\n");
  // The link is missing from the table above, and its target text is compared instead: it must be
  // stored exactly as the archive gives it.
  EXPECT_TRUE(fs::is_symlink(destination_ / "Contents/Current"));
  EXPECT_EQ(fs::read_symlink(destination_ / "Contents/Current"), "MacOS/tamblin");
}

// The last entry for a path wins. Here `link` first points to `file` and then arrives as a regular
// file.
TEST_F(Unpacking, LaterEntriesReplaceEarlierOnesWithoutFollowingLinks) {
  ASSERT_TRUE(unpack({
      {"Tamblin/file", Kind::file, 0644, 1'600'000'000, "first"},
      {"Tamblin/file", Kind::file, 0644, 1'600'000'000, "second"},
      {"Tamblin/link", Kind::symlink, 0777, 1'600'000'000, "file"},
      {"Tamblin/link", Kind::file, 0644, 1'600'000'000, "replaces the link"},
  }));
  // Writing through the link would have put "replaces the link" into `file`, so this check catches
  // it as well.
  EXPECT_EQ(testing::read_file(destination_ / "file"), "second");
  EXPECT_FALSE(fs::is_symlink(destination_ / "link"));
  EXPECT_EQ(testing::read_file(destination_ / "link"), "replaces the link");
  EXPECT_EQ(testing::read_file(outside_ / "sentinel"), "untouched");
}

// Runs each case against a fresh destination. The ASSERT returns from this function, so the first
// archive wrongly accepted ends the run and later cases are not tried.
void Unpacking::expect_refused(const std::vector<Hostile>& cases) {
  for (const auto& [name, entries, message_start] : cases) {
    auto unpacked = unpack(entries);
    ASSERT_FALSE(unpacked) << name;
    EXPECT_TRUE(unpacked.error().starts_with(message_start)) << name << ": " << unpacked.error();
    EXPECT_EQ(tree(outside_), std::set<std::string>{"sentinel"}) << name;
    EXPECT_EQ(testing::read_file(outside_ / "sentinel"), "untouched") << name;
    // Entries ahead of the refused one may already be unpacked, so paths under `extract/` are
    // ignored. `extract` itself has no trailing slash and stays in the set, which must otherwise
    // show only the outside folder and its sentinel.
    std::set<std::string> beside_extraction;
    for (const auto& path : tree(scratch_.path()))
      if (!path.starts_with("extract/")) beside_extraction.insert(path);
    EXPECT_EQ(beside_extraction, (std::set<std::string>{"extract", "outside", "outside/sentinel"})) << name;
    // Clears what a refused archive left behind, so that it cannot influence the next case.
    fs::remove_all(destination_);
    fs::create_directories(destination_);
  }
}

TEST_F(Unpacking, RefusesEntriesThatReachOutside) {
  const std::string outside = outside_.string();
  // The links in the relative cases really lead to the sentinel's folder: `../outside` seen from
  // `extract/up` is `outside` beside `extract`. The absolute link is refused for itself, whereas
  // the relative ones are expected to fail at the second entry, when something is to be extracted
  // through them.
  const std::vector<Hostile> cases = {
      {"parent directory",
       {{"Tamblin/../outside/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `Tamblin/../outside/escaped` contains `..`"},
      {"absolute path",
       {{outside + "/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `" + outside + "/escaped` has an absolute path"},
      {"dot-slash prefix",
       {{"./B.app/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `./B.app/escaped` starts with `./`"},
      {"write through an absolute link",
       {{"Tamblin/link", Kind::symlink, 0777, 0, outside}, {"Tamblin/link/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `Tamblin/link` is a link to an absolute path, which is not allowed"},
      {"write through a relative link",
       {{"Tamblin/up", Kind::symlink, 0777, 0, "../outside"}, {"Tamblin/up/escaped", Kind::file, 0644, 0, "x"}},
       "Cannot extract through symlink"},
      {"directory through a link",
       {{"Tamblin/up", Kind::symlink, 0777, 0, "../outside"}, {"Tamblin/up/escaped", Kind::directory, 0755, 0, ""}},
       "Cannot extract through symlink"},
      {"hard link",
       {{"Tamblin/hard", Kind::hardlink, 0644, 0, outside + "/sentinel"}},
       "the update archive entry `Tamblin/hard` is a hard link"},
      {"fifo",
       {{"Tamblin/pipe", Kind::fifo, 0644, 0, ""}},
       "the update archive entry `Tamblin/pipe` is not a directory"},
      {"file for the bundle directory",
       {{"Tamblin", Kind::file, 0644, 0, "x"}},
       "the update archive entry `Tamblin` stands for the bundle directory but is not a directory"},
  };
  expect_refused(cases);
}

// What a signed release never holds: a link that points out of the app
// (alone, or through the archive's other links, whatever their order), an
// entry beside the one top folder, a sparse file.
TEST_F(Unpacking, RefusesWhatAReleaseNeverHolds) {
  const auto link = [](const std::string& path, const std::string& target) {
    return ArchiveEntry{path, Kind::symlink, 0777, 0, target};
  };
  const auto folder = [](const std::string& path) { return ArchiveEntry{path, Kind::directory, 0755, 0, ""}; };
  const auto file = [](const std::string& path) { return ArchiveEntry{path, Kind::file, 0644, 0, "x"}; };
  // Shared ending of the messages for relative links whose resolved target leaves the app folder.
  const std::string leads_out = " is a link that leads outside the app folder, which is not allowed";
  // Two cases look harmless if only their text is read. In `share/top/../outside`, `share/top` is
  // a link to `..`, the app folder, so the next `..` climbs out of it. In `share/sub/../..`, the
  // target is the app folder while `share/sub` is a folder, but once that becomes a link to `.`
  // the same text leads one level higher. Links must thus be judged against the finished tree. The
  // long path exceeds the limit by the 8 bytes of `Tamblin/`.
  const std::vector<Hostile> cases = {
      {"absolute link", {link("Tamblin/etc", "/etc")},
       "the update archive entry `Tamblin/etc` is a link to an absolute path"},
      {"absolute link to a file", {link("Tamblin/tamblin", "/bin/sh")},
       "the update archive entry `Tamblin/tamblin` is a link to an absolute path"},
      {"link one level up", {link("Tamblin/up", "../outside/sentinel")},
       "the update archive entry `Tamblin/up`" + leads_out},
      {"link up from a folder", {folder("Tamblin/share"), link("Tamblin/share/up", "../../outside")},
       "the update archive entry `Tamblin/share/up`" + leads_out},
      {"link through another link",
       {folder("Tamblin/share"), link("Tamblin/share/top", ".."), link("Tamblin/escape", "share/top/../outside")},
       "the update archive entry `Tamblin/escape`" + leads_out},
      {"a later entry turns a folder into a link",
       {folder("Tamblin/share"), folder("Tamblin/share/sub"), link("Tamblin/escape", "share/sub/../.."),
        link("Tamblin/share/sub", "."), file("Tamblin/tamblin")},
       "the update archive entry `Tamblin/escape`" + leads_out},
      {"another top folder", {folder("Tamblin"), file("Tamblin/tamblin"), file("Other/tamblin")},
       "the update archive entry `Other/tamblin` does not lie in the folder `Tamblin`, which is not allowed"},
      {"a renamed top folder", {file("Tamblin.app/tamblin")},
       "the update archive entry `Tamblin.app/tamblin` does not lie in the folder `Tamblin`"},
      {"a top folder of another case", {file("tamblin/tamblin")},
       "the update archive entry `tamblin/tamblin` does not lie in the folder `Tamblin`"},
      {"a long path", {file("Tamblin/" + std::string(kMaxEntryPathBytes, 'x'))},
       "an update archive entry has a path longer than 1024 bytes, which is not allowed"},
  };
  expect_refused(cases);
}

TEST_F(Unpacking, RefusesAnArchiveThatUnpacksBeyondTheCap) {
  // The header alone says so: nothing is written before the refusal.
  const std::string archive =
      testing::tar_header("Tamblin/small", 0) + testing::tar_header("Tamblin/huge", kMaxUnpackedBytes + 1);
  // Both headers come without any data, so the refusal can rest only on the size that the second
  // one declares, one byte over the limit.
  const auto unpacked = unpack_update_archive(archive, destination_);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "the update archive unpacks to more than 512 MiB, which is not allowed");
  // The empty first entry was unpacked before the second header was read; `huge` must not even
  // exist as an empty file.
  EXPECT_EQ(tree(destination_), std::set<std::string>{"small"});
}

TEST_F(Unpacking, RefusesSparseFiles) {
  const auto unpacked = unpack_update_archive(testing::sparse_file_tar("Tamblin/sparse", 3), destination_);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "the update archive entry `Tamblin/sparse` is a sparse file, which is not allowed");
  // An empty destination shows that the refusal comes before the file is created.
  EXPECT_TRUE(tree(destination_).empty());
}

TEST_F(Unpacking, RefusesMoreEntriesThanARelease) {
  // The same folder again and again: each entry costs the writer memory.
  std::string archive;
  // The loop includes its upper bound and so makes one header more than allowed, 10001 against
  // 10000. Type '5' is a directory in tar. All of them name the same folder, so it is entries that
  // count, not distinct paths.
  for (std::size_t entry = 0; entry <= kMaxArchiveEntries; ++entry) archive += testing::tar_header("Tamblin/", 0, '5');
  const auto unpacked = unpack_update_archive(archive, destination_);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "the update archive holds more than 10000 entries, which is not allowed");
}

// The step that unpacks as root runs under a memory cap: a map that would
// take hundreds of MiB ends in a refusal within it.
TEST(UnpackingUnderAMemoryCap, ASparseMapBeyondTheCapIsRefusedWithinIt) {
  if (!kMemoryCapApplies) GTEST_SKIP() << "no memory cap beside a sanitizer";
  constexpr std::size_t kCap = std::size_t{160} << 20;
  // Built before the fork, so that making the archive is not itself subject to the cap.
  const std::string archive = testing::sparse_file_tar("Tamblin/sparse", 6'000'000);  // some 300 MiB of map
  testing::ScratchDirectory scratch;
  const pid_t child = fork();
  // The cap is set in a child because it would otherwise hold for the rest of the test program.
  // _exit skips the destructors and exit handlers copied from the parent, which would remove its
  // scratch folder, for example. Status 0 means refused, 1 unpacked and 2 that the cap could not
  // be set.
  if (child == 0) {
    if (!cap_process_memory(kCap)) _exit(2);
    _exit(unpack_update_archive(archive, scratch.path()) ? 1 : 0);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resource usage of this one child, unaffected by other children of the test
  // program.
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the sparse file was unpacked";
  // The cap counts data; the program's code and libraries come on top.
  const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  EXPECT_LT(peak, kCap + (std::size_t{48} << 20)) << (peak >> 20) << " MiB";
}

// Folders take their entry's mode; a folder without one (the top one
// included) takes 0755, under any file-creation mask and within the mask of
// modes that the caller allows.
TEST_F(Unpacking, FoldersWithoutAnEntryAreReadableByAllWhateverTheUmask) {
  struct Case {
    mode_t umask;
    unsigned mode_mask;
  };
  // No expected mode below has a bit outside 0755, so one table holds for both mode masks.
  const Case cases[] = {{077, 0777}, {027, 0755}, {0, 0755}, {0, 0777}};
  const std::vector<ArchiveEntry> entries = {
      {"Tamblin/tamblin", Kind::file, 0755, 1'600'000'000, "#!/bin/sh\n"},
      {"Tamblin/lib/deep/data", Kind::file, 0644, 1'600'000'000, "data"},
      {"Tamblin/private", Kind::directory, 0750, 1'600'000'000, ""},
      {"Tamblin/private/notes", Kind::file, 0600, 1'600'000'000, "notes"},
  };
  const std::string archive = testing::make_tar_gz(entries);
  for (const auto& [mask, mode_mask] : cases) {
    // The umask belongs to the whole process. It is put back right after the call, before an
    // ASSERT can leave the test, so that it cannot leak into later tests.
    const mode_t previous = ::umask(mask);
    const auto unpacked = unpack_update_archive(archive, destination_, mode_mask);
    ::umask(previous);
    ASSERT_TRUE(unpacked) << unpacked.error();
    // to_string prints decimal, so umask 077 appears as 63 and mask 0755 as 493.
    const std::string context = "umask " + std::to_string(mask) + ", mask " + std::to_string(mode_mask);
    // The empty path stands for the bundle folder. It, `lib` and `lib/deep` have no entry and must
    // still get 0755; under umask 077 a plain mkdir would leave them at 0700.
    const std::pair<const char*, unsigned> expected[] = {
        {"", 0755}, {"lib", 0755}, {"lib/deep", 0755}, {"private", 0750},
        {"tamblin", 0755}, {"lib/deep/data", 0644}, {"private/notes", 0600},
    };
    for (const auto& [path, mode] : expected)
      EXPECT_EQ(stat_of(*path ? destination_ / path : destination_).mode, mode) << path << ", " << context;
    fs::remove_all(destination_);
    fs::create_directories(destination_);
    // Back to 0700, so the 0755 expected of the bundle folder cannot be left over from the
    // previous round or come from the umask.
    fs::permissions(destination_, fs::perms::owner_all);
  }
}

TEST_F(Unpacking, RefusesWhatIsNotAGzippedTarArchive) {
  // Empty input must be refused too, not taken for an archive without entries.
  for (const std::string_view bytes : {"plain text, not an archive", ""}) {
    EXPECT_FALSE(unpack_update_archive(bytes, destination_)) << bytes;
  }
  EXPECT_TRUE(tree(destination_).empty());
}

}  // namespace
}  // namespace tamblin::updater
