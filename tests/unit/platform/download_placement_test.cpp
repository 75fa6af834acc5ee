#include "platform/download_placement.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_folder.hpp"

namespace tamblin::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::read_text;
using testing::write_text;

struct Planted {
  ScratchFolder scratch;
  fs::path downloads = scratch / "Downloads";
  fs::path outside = scratch / "outside.txt";
  fs::path arrived = scratch / "arrived";

  Planted() {
    fs::create_directories(downloads);
    fs::create_directories(arrived);
    write_text(outside, "the user's own file");
    write_text(arrived / "file", "the download");
  }
};

TEST(DownloadPlacement, NeverReplacesNorFollowsWhatIsThere) {
  struct Case {
    const char* name;
    void (*plant)(const Planted&);
    const char* lands_as;
  } cases[] = {
      {"nothing there", [](const Planted&) {}, "report.pdf"},
      {"a file", [](const Planted& p) { write_text(p.downloads / "report.pdf", "older"); }, "report (1).pdf"},
      {"a link to a file outside",
       [](const Planted& p) { fs::create_symlink(p.outside, p.downloads / "report.pdf"); }, "report (1).pdf"},
      {"a dangling link",
       [](const Planted& p) { fs::create_symlink(p.scratch / "nowhere", p.downloads / "report.pdf"); },
       "report (1).pdf"},
      {"a link and a file",
       [](const Planted& p) {
         fs::create_symlink(p.outside, p.downloads / "report.pdf");
         write_text(p.downloads / "report (1).pdf", "older");
       },
       "report (2).pdf"},
      {"a folder", [](const Planted& p) { fs::create_directory(p.downloads / "report.pdf"); }, "report (1).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Planted planted;
    c.plant(planted);
    auto saved = move_into_folder(planted.arrived / "file", planted.downloads, "report.pdf");
    ASSERT_TRUE(saved) << english(saved.error());
    EXPECT_EQ(*saved, planted.downloads / c.lands_as);
    EXPECT_EQ(read_text(*saved), "the download");
    EXPECT_EQ(read_text(planted.outside), "the user's own file");
    EXPECT_FALSE(fs::exists(planted.arrived / "file"));
  }
}

TEST(DownloadPlacement, ALongNameIsShortened) {
  Planted planted;
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xC3\xA9";
  auto saved = move_into_folder(planted.arrived / "file", planted.downloads, name + ".txt");
  ASSERT_TRUE(saved) << english(saved.error());
  EXPECT_EQ(saved->filename().string().size(), 254u);
  EXPECT_EQ(read_text(*saved), "the download");
}

TEST(DownloadPlacement, AFolderThatCannotTakeFilesFailsWithItsReason) {
  Planted planted;
  write_text(planted.scratch / "a file", "");
  struct Case {
    const char* name;
    fs::path folder;
    const char* reason;
  } cases[] = {
      {"a file in the folder's place", planted.scratch / "a file", "Not a directory"},
      {"no folder", planted.scratch / "missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = "The Downloads folder " + c.folder.string() + " cannot be used: " + c.reason;
    auto checked = check_downloads_folder(c.folder);
    ASSERT_FALSE(checked);
    EXPECT_EQ(english(checked.error()), expected);
    auto saved = move_into_folder(planted.arrived / "file", c.folder, "report.pdf");
    ASSERT_FALSE(saved);
    EXPECT_EQ(english(saved.error()), expected);
  }
  EXPECT_TRUE(check_downloads_folder(planted.downloads));
}

// Root searches every folder; without those two capabilities it is held to
// the folder's mode like any user.
bool drop_folder_overrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(DownloadPlacement, AFolderThatCannotBeSearchedFails) {
  Planted planted;
  fs::permissions(planted.downloads, fs::perms::owner_read | fs::perms::owner_write);
  std::string expected = "The Downloads folder " + planted.downloads.string() + " cannot be used: Permission denied";
  // In a child process, which alone gives the capabilities up.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool dropped = drop_folder_overrides();
    auto checked = check_downloads_folder(planted.downloads);
    auto saved = move_into_folder(planted.arrived / "file", planted.downloads, "report.pdf");
    bool as_expected = !checked && english(checked.error()) == expected && !saved && english(saved.error()) == expected;
    ::_exit(dropped && as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(planted.arrived / "file"));
}

TEST(DownloadPlacement, AcrossFileSystemsTheFileIsCopiedWhole) {
  // /dev/shm is a tmpfs of its own on most systems.
  struct stat shm {}, tmp {};
  ScratchFolder scratch;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system at hand";
  std::string pattern = "/dev/shm/tamblin-test-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern.data()));
  fs::path elsewhere = pattern;
  write_text(elsewhere / "file", "the download");
  ::chmod((elsewhere / "file").c_str(), 0640);
  write_text(scratch / "report.pdf", "older");
  auto saved = move_into_folder(elsewhere / "file", scratch.path(), "report.pdf");
  ASSERT_TRUE(saved) << english(saved.error());
  EXPECT_EQ(*saved, scratch / "report (1).pdf");
  EXPECT_EQ(read_text(*saved), "the download");
  EXPECT_EQ(fs::status(*saved).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_FALSE(fs::exists(elsewhere / "file"));
  EXPECT_EQ(testing::entries_in(scratch.path()), 2u);  // no copy left behind
  fs::remove_all(elsewhere);
}

TEST(DownloadPlacement, EachDownloadGetsAPrivateFolderThatGoesWithIt) {
  ScratchFolder scratch;
  fs::path parent = scratch / "cache" / "downloads";
  fs::path first_path;
  {
    auto first = PrivateFolder::make(parent);
    auto second = PrivateFolder::make(parent);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    first_path = first->path();
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(fs::symlink_status(first->path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(testing::entries_in(first->path()), 0u);
    write_text(first->path() / "file.wkdownload", "half a download");
    // Left by a crash: nobody holds it.
    fs::create_directories(parent / "abandoned");
    write_text(parent / "abandoned" / "file.wkdownload", "half a download");
    remove_abandoned_private_folders(parent);
    EXPECT_TRUE(fs::exists(first->path() / "file.wkdownload"));
    EXPECT_TRUE(fs::exists(second->path()));
    EXPECT_FALSE(fs::exists(parent / "abandoned"));
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_EQ(testing::entries_in(parent), 0u);
}

}  // namespace
}  // namespace tamblin::platform
