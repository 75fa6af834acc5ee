// What the platform asks of the operating system.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

namespace tamblin::platform::gtk {

// An environment as NAME=VALUE entries.
using Environment = std::vector<std::string>;

// This process's environment now. Taken at start, before the process sets
// anything for itself (how it draws), it is what the programs it starts get:
// those choices are this process's own, and a restarted shell makes them
// again from what the user set.
Environment current_environment();

// Starts `program` with this process's arguments and the given environment,
// and exits with status 0, whether or not the new process could be started
// (an empty path starts nothing).
[[noreturn]] void restart_process(const std::filesystem::path& program, const Environment& environment);

// Releases the application's name on the session bus (when it has one), so
// that a process started next becomes the running instance.
void give_up_bus_name(GApplication* application);

// Hands an address to the desktop's URL launcher, detached.
std::expected<void, std::string> launch_url(std::string_view url, const Environment& environment);

}  // namespace tamblin::platform::gtk
