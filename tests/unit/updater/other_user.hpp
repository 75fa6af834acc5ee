// Another local user, as an attack needs one: a child process that drops
// root for good (user, group and supplementary groups) before it acts.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace tamblin::updater::testing {

// Users no account on a test machine has.
inline constexpr uid_t kVictimUser = 4241;
inline constexpr uid_t kAttackerUser = 4242;

// Runs `body` in a child process as `uid` (its group the same number, no
// other groups); answers what it returned, or -1 when the child could not
// become that user or did not end normally.
int run_as_user(uid_t uid, const std::function<int()>& body);

// A child process that runs `body` as `uid` until stop() (or the object
// goes): a racing process.
class BackgroundUser {
 public:
  BackgroundUser(uid_t uid, const std::function<void()>& body);
  ~BackgroundUser();
  BackgroundUser(const BackgroundUser&) = delete;
  BackgroundUser& operator=(const BackgroundUser&) = delete;
  void stop();

 private:
  pid_t pid_ = -1;
};

// Gives `path` and everything under it to `uid` (without following links).
void give_to_user(const std::filesystem::path& path, uid_t uid);

}  // namespace tamblin::updater::testing
