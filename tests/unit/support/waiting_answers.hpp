// Answers that arrive from other threads, collected for a test to wait on.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/command.hpp"
#include "support/fake_app.hpp"

namespace tamblin::fakes {

class WaitingAnswers {
 public:
  platform::Responder responder() {
    return platform::Responder([this](bool ok, nlohmann::json value) {
      std::lock_guard lock(mutex_);
      answers_.push_back(Answer{ok, std::move(value)});
      arrived_.notify_all();
    });
  }
  // The answers so far, once there are at least `count` (or the time is up).
  std::vector<Answer> wait_for(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return answers_.size() >= count; });
    return answers_;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> answers_;
};

}  // namespace tamblin::fakes
