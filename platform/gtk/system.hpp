// What the platform asks of the operating system.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace tamblin::platform::gtk {

// Starts `program` with this process's arguments and exits with status 0,
// whether or not the new process could be started (an empty path starts
// nothing).
[[noreturn]] void restart_process(const std::filesystem::path& program);

// Releases the application's name on the session bus (when it has one), so
// that a process started next becomes the running instance.
void give_up_bus_name(GApplication* application);

// Hands an address to the desktop's URL launcher, detached.
std::expected<void, std::string> launch_url(std::string_view url);

}  // namespace tamblin::platform::gtk
