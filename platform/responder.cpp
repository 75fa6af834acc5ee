/*
 * Passes on only the first answer: resolve and reject compete for one atomic flag in the shared
 * state, and a call that finds it already set drops its value.
 */
#include <atomic>

#include "platform/command.hpp"

namespace tamblin::platform {

struct Responder::State {
  Deliver deliver;
  std::atomic_flag answered;
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::resolve(nlohmann::json value) const {
  if (!state_->answered.test_and_set()) state_->deliver(true, std::move(value));
}

void Responder::reject(std::string message) const {
  if (!state_->answered.test_and_set()) state_->deliver(false, std::move(message));
}

}  // namespace tamblin::platform
