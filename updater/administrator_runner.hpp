// Running the administrator command of an installation. Injected, so that
// the installer can be exercised without a system password dialog.
#pragma once
#include <functional>
#include <string_view>

namespace tamblin::updater {

// Runs one shell command with administrator rights and waits for it: true
// when it ran and succeeded; false when rights were refused, the dialog was
// cancelled or the command failed.
using AdministratorRunner = std::function<bool(std::string_view shell_command)>;

// This system's way: pkexec running the command with /bin/sh. (A macOS
// build runs administrator_applescript_statement on the main thread.)
AdministratorRunner system_administrator_runner();

}  // namespace tamblin::updater
