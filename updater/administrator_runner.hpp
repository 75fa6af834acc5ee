// Running the administrator step of an installation. Injected, so that the
// installer can be exercised without a system password dialog.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tamblin::updater {

// Runs one program (absolute path first, then its arguments; no shell) with
// administrator rights and waits for it: true when it ran and succeeded;
// false when rights were refused, the dialog was cancelled or it failed.
using AdministratorRunner = std::function<bool(const std::vector<std::string>& argv)>;

// This system's way: pkexec, which asks for an administrator's password.
// (A macOS build runs administrator_applescript_statement on the main
// thread.)
AdministratorRunner system_administrator_runner();

}  // namespace tamblin::updater
