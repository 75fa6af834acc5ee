// Unpacking archives made in memory: what is recreated, and what is refused.
#include "updater/unpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "archive_builder.hpp"
#include "test_support.hpp"

namespace tamblin::updater {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

struct Stat {
  unsigned mode;
  long long mtime;
};

Stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return {static_cast<unsigned>(info.st_mode & 07777), static_cast<long long>(info.st_mtim.tv_sec)};
}

// Every path under `root`, relative to it.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> paths;
  for (const auto& item : fs::recursive_directory_iterator(root))
    paths.insert(item.path().lexically_relative(root).string());
  return paths;
}

class Unpacking : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(destination_);
    fs::permissions(destination_, fs::perms::owner_all);  // as a fresh working directory
    fs::create_directories(outside_);
    testing::write_file(outside_ / "sentinel", "untouched");
  }
  std::expected<void, std::string> unpack(const std::vector<ArchiveEntry>& entries) {
    return unpack_update_archive(testing::make_tar_gz(entries), destination_);
  }
  testing::ScratchDirectory scratch_;
  const fs::path destination_ = scratch_.path() / "extract";
  const fs::path outside_ = scratch_.path() / "outside";
};

TEST_F(Unpacking, RecreatesDirectoriesFilesAndLinksWithModesAndTimes) {
  ASSERT_TRUE(unpack({
      {"Renamed.app", Kind::directory, 0755, 1'600'000'000, ""},
      {"Renamed.app/Contents", Kind::directory, 0750, 1'600'000'100, ""},
      {"Renamed.app/Contents/MacOS", Kind::directory, 0755, 1'600'000'200, ""},
      {"Renamed.app/Contents/MacOS/tamblin", Kind::file, 0755, 1'600'000'300, "#!/bin/sh\n"},
      {"Renamed.app/Contents/Resources/notes.txt", Kind::file, 0640, 1'600'000'400, "notes"},
      {"Renamed.app/Contents/shared.txt", Kind::file, 0666, 1'600'000'500, "no mask"},
      {"Renamed.app/Contents/setuid", Kind::file, 06755, 1'600'000'600, "plain"},
      {"Renamed.app/Contents/Current", Kind::symlink, 0777, 1'600'000'700, "MacOS/tamblin"},
  }));

  EXPECT_EQ(tree(destination_), (std::set<std::string>{"Contents", "Contents/MacOS", "Contents/MacOS/tamblin",
                                                       "Contents/Resources", "Contents/Resources/notes.txt",
                                                       "Contents/shared.txt", "Contents/setuid", "Contents/Current"}));
  struct Expected {
    const char* path;
    unsigned mode;
    long long mtime;
  };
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
  EXPECT_TRUE(fs::is_symlink(destination_ / "Contents/Current"));
  EXPECT_EQ(fs::read_symlink(destination_ / "Contents/Current"), "MacOS/tamblin");
}

TEST_F(Unpacking, LaterEntriesReplaceEarlierOnesWithoutFollowingLinks) {
  ASSERT_TRUE(unpack({
      {"B.app/file", Kind::file, 0644, 1'600'000'000, "first"},
      {"B.app/file", Kind::file, 0644, 1'600'000'000, "second"},
      {"B.app/link", Kind::symlink, 0777, 1'600'000'000, (outside_ / "sentinel").string()},
      {"B.app/link", Kind::file, 0644, 1'600'000'000, "replaces the link"},
  }));
  EXPECT_EQ(testing::read_file(destination_ / "file"), "second");
  EXPECT_FALSE(fs::is_symlink(destination_ / "link"));
  EXPECT_EQ(testing::read_file(destination_ / "link"), "replaces the link");
  EXPECT_EQ(testing::read_file(outside_ / "sentinel"), "untouched");
}

struct Hostile {
  const char* name;
  std::vector<ArchiveEntry> entries;
  std::string message_start;
};

TEST_F(Unpacking, RefusesEntriesThatReachOutside) {
  const std::string outside = outside_.string();
  const std::vector<Hostile> cases = {
      {"parent directory",
       {{"B.app/../outside/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `B.app/../outside/escaped` contains `..`"},
      {"absolute path",
       {{outside + "/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `" + outside + "/escaped` has an absolute path"},
      {"dot-slash prefix",
       {{"./B.app/escaped", Kind::file, 0644, 0, "x"}},
       "the update archive entry `./B.app/escaped` starts with `./`"},
      {"write through an absolute link",
       {{"B.app/link", Kind::symlink, 0777, 0, outside}, {"B.app/link/escaped", Kind::file, 0644, 0, "x"}},
       "Cannot extract through symlink"},
      {"write through a relative link",
       {{"B.app/up", Kind::symlink, 0777, 0, "../outside"}, {"B.app/up/escaped", Kind::file, 0644, 0, "x"}},
       "Cannot extract through symlink"},
      {"directory through a link",
       {{"B.app/link", Kind::symlink, 0777, 0, outside}, {"B.app/link/escaped", Kind::directory, 0755, 0, ""}},
       "Cannot extract through symlink"},
      {"hard link",
       {{"B.app/hard", Kind::hardlink, 0644, 0, outside + "/sentinel"}},
       "the update archive entry `B.app/hard` is a hard link"},
      {"fifo", {{"B.app/pipe", Kind::fifo, 0644, 0, ""}}, "the update archive entry `B.app/pipe` is not a directory"},
      {"file for the bundle directory",
       {{"B.app", Kind::file, 0644, 0, "x"}},
       "the update archive entry `B.app` stands for the bundle directory but is not a directory"},
  };
  for (const auto& [name, entries, message_start] : cases) {
    auto unpacked = unpack(entries);
    ASSERT_FALSE(unpacked) << name;
    EXPECT_TRUE(unpacked.error().starts_with(message_start)) << name << ": " << unpacked.error();
    EXPECT_EQ(tree(outside_), std::set<std::string>{"sentinel"}) << name;
    EXPECT_EQ(testing::read_file(outside_ / "sentinel"), "untouched") << name;
    std::set<std::string> beside_extraction;
    for (const auto& path : tree(scratch_.path()))
      if (!path.starts_with("extract/")) beside_extraction.insert(path);
    EXPECT_EQ(beside_extraction, (std::set<std::string>{"extract", "outside", "outside/sentinel"})) << name;
    fs::remove_all(destination_);
    fs::create_directories(destination_);
  }
}

// One tar header (no data follows) declaring a file of `size` bytes.
std::string tar_header(const std::string& name, unsigned long long size) {
  std::string header(512, '\0');
  const auto field = [&](std::size_t offset, std::size_t width, const std::string& text) {
    header.replace(offset, text.size(), text);
    (void)width;
  };
  const auto octal = [](unsigned long long value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", digits, value);
    return std::string(text);
  };
  field(0, 100, name);
  field(100, 8, octal(0644, 7));
  field(108, 8, octal(0, 7));
  field(116, 8, octal(0, 7));
  field(124, 12, octal(size, 11));
  field(136, 12, octal(1'600'000'000, 11));
  field(148, 8, "        ");
  field(156, 1, "0");
  field(257, 6, std::string("ustar\0", 6));
  field(263, 2, "00");
  unsigned sum = 0;
  for (const unsigned char c : header) sum += c;
  field(148, 8, octal(sum, 6) + std::string("\0 ", 2));
  return header;
}

TEST_F(Unpacking, RefusesAnArchiveThatUnpacksBeyondTheCap) {
  // The header alone says so: nothing is written before the refusal.
  const std::string archive = tar_header("B/small", 0) + tar_header("B/huge", kMaxUnpackedBytes + 1);
  const auto unpacked = unpack_update_archive(archive, destination_);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "the update archive unpacks to more than 512 MiB, which is not allowed");
  EXPECT_EQ(tree(destination_), std::set<std::string>{"small"});
}

TEST_F(Unpacking, RefusesWhatIsNotAGzippedTarArchive) {
  for (const std::string_view bytes : {"plain text, not an archive", ""}) {
    EXPECT_FALSE(unpack_update_archive(bytes, destination_)) << bytes;
  }
  EXPECT_TRUE(tree(destination_).empty());
}

}  // namespace
}  // namespace tamblin::updater
