// Named steps of an installation where a test build can stop or fail it.
// Shipped builds compile every step to nothing: the seam exists only in the
// test-only library variant built with TAMBLIN_UPDATER_FAULTS.
#pragma once
#include <string_view>

#ifdef TAMBLIN_UPDATER_FAULTS
#include <functional>
#endif

namespace tamblin::updater {

#ifdef TAMBLIN_UPDATER_FAULTS
// Called at each step with its name: answers 0 to go on, or an errno value
// that the step then fails with. It may also end the process there, as a
// kill would.
using FaultHandler = std::function<int(std::string_view step)>;
void set_fault_handler(FaultHandler handler);
int fault_at(std::string_view step);
#else
constexpr int fault_at(std::string_view) { return 0; }
#endif

}  // namespace tamblin::updater
