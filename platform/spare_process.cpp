/*
 * Decides whether the engine's spare web process is to be ended, and which starting process gets
 * the spare role. choose_spare_process tests its reasons for keeping the spare in order, and the
 * first that holds supplies the text. SpareProcessMarker works within one main-loop turn: a
 * finished load sets a mark, the next process start uses it up, and turn_over clears what is left.
 */
#include "platform/spare_process.hpp"

#include <string>

#include "base/ascii.hpp"

namespace tamblin::platform {

SpareProcessChoice choose_spare_process(const SpareProcessInputs& inputs) {
  // Tested first and in any letter case, so "KEEP" wins over every engine check; other values
  // change nothing.
  if (inputs.override_value && ascii_lowered(*inputs.override_value) == "keep")
    return {false, "asked to keep it"};
  std::string engine = std::to_string(inputs.engine_major) + "." + std::to_string(inputs.engine_minor);
  if (inputs.engine_sandbox_off) return {false, "the engine's sandbox is off, so WebKit " + engine + " may use it"};
  // The major number decides first: with the limit at 2.52, 2.40 and 1.99 are known, 2.53 and 3.0
  // are not.
  bool known = inputs.engine_major < kSpareUnusedThroughMajor ||
               (inputs.engine_major == kSpareUnusedThroughMajor && inputs.engine_minor <= kSpareUnusedThroughMinor);
  if (!known) return {false, "WebKit " + engine + " is newer than the series known to leave it unused"};
  return {true, "WebKit " + engine + " never puts a page in it under its sandbox"};
}

void SpareProcessMarker::load_finished() {
  // A navigation asked for earlier in this turn may not have its process yet.
  if (!navigation_in_turn_) next_start_is_spare_ = true;
}

// Also takes back the mark of a load that finished earlier in this turn, so the order of the two
// events does not matter.
void SpareProcessMarker::navigation_asked() {
  navigation_in_turn_ = true;
  next_start_is_spare_ = false;
}

void SpareProcessMarker::turn_over() {
  next_start_is_spare_ = false;
  navigation_in_turn_ = false;
}

std::string_view SpareProcessMarker::process_starting() {
  bool spare = next_start_is_spare_;
  // At most one process per finished load.
  next_start_is_spare_ = false;
  return spare ? kSpareProcessRole : kPageProcessRole;
}

bool engine_sandbox_off(const char* disable_sandbox_value) {
  return disable_sandbox_value && std::string_view(disable_sandbox_value) != "0";
}

}  // namespace tamblin::platform
