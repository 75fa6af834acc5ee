#include "other_user.hpp"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamblin::updater::testing {

namespace {

bool become(uid_t uid) {
  const gid_t gid = static_cast<gid_t>(uid);
  return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0 &&
         geteuid() == uid;
}

}  // namespace

int run_as_user(uid_t uid, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (!become(uid)) _exit(255);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

BackgroundUser::BackgroundUser(uid_t uid, const std::function<void()>& body) {
  pid_ = fork();
  if (pid_ == 0) {
    if (!become(uid)) _exit(255);
    body();
    _exit(0);
  }
}

BackgroundUser::~BackgroundUser() { stop(); }

void BackgroundUser::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void give_to_user(const std::filesystem::path& path, uid_t uid) {
  const gid_t gid = static_cast<gid_t>(uid);
  (void)lchown(path.c_str(), uid, gid);
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
    (void)lchown(entry.path().c_str(), uid, gid);
}

}  // namespace tamblin::updater::testing
