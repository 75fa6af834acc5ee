// The engine's spare web process. After a page has loaded, WebKit starts a
// web process with no page in it, meant for the next navigation to another
// site. Under its bubblewrap sandbox (always on in WebKitGTK 6.0) WebKit
// never hands that process a page: every new site gets a process of its
// own, and the spare sits idle for the life of the window, 35 to 40 MiB
// that do nothing. Where the engine is known to behave so, the shell tells
// the spare to end as soon as it starts. Pure logic: the GTK backend reads
// the engine and applies it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::platform {

// The environment variable a user sets to keep the spare ("keep").
inline constexpr std::string_view kSpareProcessOverrideVariable = "TAMBLIN_SPARE_PROCESS";

// What the shell hands a starting web process that is the engine's spare;
// the web process module reads it (platform/gtk/web_process/).
inline constexpr std::string_view kSpareProcessRole = "spare";
// What every other web process gets.
inline constexpr std::string_view kPageProcessRole = "page";

// The newest engine series whose spare was seen unused under the sandbox.
// Later series keep their spare until they have been looked at again.
inline constexpr int kSpareUnusedThroughMajor = 2;
inline constexpr int kSpareUnusedThroughMinor = 52;

struct SpareProcessInputs {
  int engine_major = 0;
  int engine_minor = 0;
  // The engine's sandbox is off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS):
  // then WebKit does put pages into its spare.
  bool engine_sandbox_off = false;
  // The override variable's value, if set.
  std::optional<std::string> override_value;
};

struct SpareProcessChoice {
  bool end_spare = false;
  // Why, in a few words, for the log line.
  std::string reason;

  bool operator==(const SpareProcessChoice&) const = default;
};

SpareProcessChoice choose_spare_process(const SpareProcessInputs& inputs);

// Which starting web process is the spare. WebKit starts its spare in the
// main-loop turn in which it reports a page's load as finished. That turn can
// last hundreds of milliseconds and also carry a navigation the new page asks
// for at once (a redirect or a form sent from its load handler), whose new
// process starts in the same turn and is a real page's. So only the first
// process to start after a finished load is the spare, and none once a
// navigation was asked for in that turn.
class SpareProcessMarker {
 public:
  void load_finished();
  // A policy decision for a navigation, or a load started.
  void navigation_asked();
  // The main-loop turn is over: what it saw no longer counts.
  void turn_over();
  // The role to hand a web process that starts now.
  std::string_view process_starting();

 private:
  bool next_start_is_spare_ = false;
  bool navigation_in_turn_ = false;
};

// WebKit's reading of its sandbox switch: set to anything but "0" turns it off.
bool engine_sandbox_off(const char* disable_sandbox_value);

}  // namespace tamblin::platform
