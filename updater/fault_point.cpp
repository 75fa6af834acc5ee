#include "updater/fault_point.hpp"

#ifdef TAMBLIN_UPDATER_FAULTS
#include <utility>

namespace tamblin::updater {

namespace {
// Test builds only; one handler for the whole test process.
FaultHandler& handler() {
  static FaultHandler current;
  return current;
}
}  // namespace

void set_fault_handler(FaultHandler next) { handler() = std::move(next); }

int fault_at(std::string_view step) { return handler() ? handler()(step) : 0; }

}  // namespace tamblin::updater
#endif
