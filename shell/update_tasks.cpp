/*
 * Runs work on the pool and turns each outcome into a resolve or a reject.
 */
#include "shell/update_tasks.hpp"

#include <utility>

namespace tamblin {

UpdateTasks::UpdateTasks() : pool_(kThreads) {}

void UpdateTasks::answer(const platform::Responder& respond, const Outcome& outcome) {
  if (outcome)
    respond.resolve(*outcome);
  else
    respond.reject(outcome.error());
}

void UpdateTasks::run(Work work, platform::Responder respond) {
  pool_.spawn([work = std::move(work), respond = std::move(respond)] { answer(respond, work()); });
}

void UpdateTasks::run_once_at_a_time(Work work, platform::Responder respond) {
  {
    std::lock_guard lock(mutex_);
    // A list is present, so work is already queued or running: this caller joins it and its own
    // work is dropped.
    if (waiting_) {
      waiting_->push_back(std::move(respond));
      return;
    }
    waiting_.emplace().push_back(std::move(respond));
  }
  pool_.spawn([this, work = std::move(work)] {
    const Outcome outcome = work();
    std::vector<platform::Responder> everyone;
    {
      // Taking and clearing the list under one lock means a later request starts new work.
      std::lock_guard lock(mutex_);
      everyone = std::move(*waiting_);
      waiting_.reset();
    }
    for (const auto& respond : everyone) answer(respond, outcome);
  });
}

}  // namespace tamblin
