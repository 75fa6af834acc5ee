/*
 * Reads this process's environment and command line, starts other programs under an environment
 * the caller chose, and gives up the application's bus name. An Environment captured early comes
 * back in through restart_process and launch_url, which both turn it into the pointer list that
 * spawning takes. Since restart_process does not return, a caller that wants the new process to
 * become the running instance gives up the bus name before it.
 */
#include "platform/gtk/system.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <glib.h>

extern char** environ;

namespace tamblin::platform::gtk {
namespace {

// The kernel ends each argument with a NUL byte, so splitting there keeps spaces and empty
// arguments: "tamblin\0\0-x\0" gives three entries, the middle one empty. An unreadable file gives
// an empty list.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

// The entries as the null-terminated list exec takes; they stay owned by
// `environment`.
std::vector<char*> entries_of(const Environment& environment) {
  std::vector<char*> entries;
  // The pointers reach into the strings of `environment`, so it must neither change nor go before
  // the spawn call has returned.
  for (const std::string& entry : environment) entries.push_back(const_cast<char*>(entry.c_str()));
  entries.push_back(nullptr);
  return entries;
}

}  // namespace

Environment current_environment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  return environment;
}

void restart_process(const std::filesystem::path& program, const Environment& environment) {
  // _Exit skips the flushing of stdio buffers, so output still held there would be lost without
  // this.
  std::fflush(nullptr);
  if (program.empty()) std::_Exit(0);
  const std::filesystem::path executable = program;
  std::vector<std::string> args = own_arguments();
  // A program expects at least its own name as argv[0].
  if (args.empty()) args.push_back(executable.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  std::vector<char*> envp = entries_of(environment);
  posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), envp.data());
  // Worker tasks may still be running; nothing of theirs is torn down.
  std::_Exit(0);
}

void give_up_bus_name(GApplication* application) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const char* name = g_application_get_application_id(application);
  if (!bus || !name) return;
  // Synchronous: the bus has let go of the name when this returns.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  // A failed call or the two-second timeout gives no reply; the caller goes on either way.
  if (reply) g_variant_unref(reply);
}

std::expected<void, std::string> launch_url(std::string_view url, const Environment& environment) {
  std::string address(url);
  // Argument vector, no shell: the address cannot become part of a command.
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  GError* error = nullptr;
  std::vector<char*> envp = entries_of(environment);
  // Success means that xdg-open was started, not that it could open the address.
  bool started = g_spawn_async(nullptr, const_cast<char**>(argv), envp.data(),
                               GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                           G_SPAWN_STDERR_TO_DEV_NULL),
                               nullptr, nullptr, nullptr, &error);
  if (started) return {};
  std::string message = error->message;
  g_error_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace tamblin::platform::gtk
