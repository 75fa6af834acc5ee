#include "updater/administrator_runner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace tamblin::updater {

namespace {

bool run_with_pkexec(std::string_view shell_command) {
  // The command goes to the shell as one argument; no outer shell is involved.
  std::string program = "pkexec", shell = "/bin/sh", option = "-c", command(shell_command);
  char* argv[] = {program.data(), shell.data(), option.data(), command.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "pkexec", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

AdministratorRunner system_administrator_runner() { return run_with_pkexec; }

}  // namespace tamblin::updater
