/*
 * Checks, from tables of cases, how the platform layer deals with the web engine's spare process.
 * One part decides from engine version, sandbox state and a user override whether to end the
 * spare; another reads the sandbox switch; the marker tells from the order of main-loop events
 * which starting process is the spare.
 */
#include "platform/spare_process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamblin::platform {
namespace {

struct Case {
  const char* name;
  int major;
  int minor;
  bool sandbox_off;
  // An unset override and an empty one are different inputs, yet both leave the decision to the
  // version and the sandbox state.
  std::optional<std::string> override_value;
  bool end_spare;
};

// With the sandbox on and no override, 2.40, 2.50 and 2.52 end the spare, while 2.54 and 3.0 keep
// it: an engine newer than those looked at is left alone.
const Case kCases[] = {
    {"the series this was measured on", 2, 50, false, {}, true},
    {"the first series with the GTK 4 API", 2, 40, false, {}, true},
    {"the newest series looked at", 2, 52, false, {}, true},
    {"a later series", 2, 54, false, {}, false},
    {"a later major version", 3, 0, false, {}, false},
    {"sandbox off: the engine uses its spare", 2, 50, true, {}, false},
    {"user keeps it", 2, 50, false, "keep", false},
    {"user keeps it, any case", 2, 50, false, "KEEP", false},
    {"unknown override value decides as unset", 2, 50, false, "maybe", true},
    {"empty override value decides as unset", 2, 50, false, "", true},
};

TEST(SpareProcess, EndsTheSpareOnlyWhereTheEngineIsKnownToLeaveItUnused) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SpareProcessChoice choice = choose_spare_process({c.major, c.minor, c.sandbox_off, c.override_value});
    EXPECT_EQ(choice.end_spare, c.end_spare);
    EXPECT_FALSE(choice.reason.empty());
  }
}

// Only an unset variable and "0" leave the sandbox on here; a variable that is set but empty
// already turns it off.
TEST(SpareProcess, ReadsTheEngineSandboxSwitchAsTheEngineDoes) {
  EXPECT_FALSE(engine_sandbox_off(nullptr));
  EXPECT_FALSE(engine_sandbox_off("0"));
  EXPECT_TRUE(engine_sandbox_off("1"));
  EXPECT_TRUE(engine_sandbox_off(""));
  EXPECT_TRUE(engine_sandbox_off("yes"));
}

// What happens in one main-loop turn, in order: L a load finished, N a
// navigation asked for, P a process starts (its role is recorded), T the
// turn is over.
struct TurnCase {
  const char* name;
  const char* events;
  const char* roles;  // s: spare, p: page, one per P
};

// In "LPNP" the load sets the mark, the first process uses it up and gets 's', and the one after
// the navigation gets 'p'. In "NLP" the navigation came first, so the load sets no mark for the
// rest of that turn.
const TurnCase kTurnCases[] = {
    {"the spare after a finished load", "LP", "s"},
    {"no finished load, no spare", "P", "p"},
    {"only the first process after a finished load", "LPP", "sp"},
    {"a redirect from the load handler: its process is the page's", "LNP", "p"},
    {"the spare first, then the redirect's process", "LPNP", "sp"},
    {"a navigation earlier in the turn keeps the load from marking", "NLP", "p"},
    {"the mark ends with the turn", "LTP", "p"},
    {"each finished load marks one", "LPTLP", "ss"},
    {"a navigation's mark ends with its turn too", "NTLP", "s"},
};

TEST(SpareProcessMarker, MarksAtMostTheFirstProcessAfterAFinishedLoadAndNoneANavigationAskedFor) {
  for (const TurnCase& c : kTurnCases) {
    SCOPED_TRACE(c.name);
    // A new marker for each case keeps a mark or a navigation from leaking into the next one.
    SpareProcessMarker marker;
    std::string roles;
    for (const char* e = c.events; *e; ++e) {
      switch (*e) {
        case 'L': marker.load_finished(); break;
        case 'N': marker.navigation_asked(); break;
        case 'T': marker.turn_over(); break;
        case 'P': roles += marker.process_starting() == kSpareProcessRole ? 's' : 'p'; break;
      }
    }
    EXPECT_EQ(roles, c.roles);
  }
}

}  // namespace
}  // namespace tamblin::platform
