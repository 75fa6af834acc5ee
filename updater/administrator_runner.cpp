/*
 * Runs a command under `pkexec` and reduces the outcome to true or false, blocking the calling
 * thread until the child ends.
 */
#include "updater/administrator_runner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace tamblin::updater {

namespace {

bool run_with_pkexec(const std::vector<std::string>& command) {
  // An argument vector all the way: no shell reads the paths.
  std::vector<std::string> args{"pkexec"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "pkexec", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child ended by a signal has no exit status and counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

AdministratorRunner system_administrator_runner() { return run_with_pkexec; }

}  // namespace tamblin::updater
