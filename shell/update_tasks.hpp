// Where the update commands run: on threads of their own, so that a slow or
// silent update server never holds the workers that serve the launcher's
// packaged assets, nor the main thread that answers every other command.
// Installations run one at a time for the whole process: a request that
// arrives while one runs (from any document, after any reload) waits for it
// and gets its answer, so there is at most one download and one
// administrator prompt.
#pragma once
#include <expected>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/command.hpp"
#include "platform/worker_pool.hpp"

namespace tamblin {

class UpdateTasks {
 public:
  using Outcome = std::expected<nlohmann::json, std::string>;
  using Work = std::function<Outcome()>;

  static constexpr unsigned kThreads = 2;

  UpdateTasks();
  UpdateTasks(const UpdateTasks&) = delete;
  UpdateTasks& operator=(const UpdateTasks&) = delete;

  // Runs the work and answers with its outcome; overlapping calls run side
  // by side (as many at once as there are threads).
  void run(Work work, platform::Responder respond);
  // The same, but while an earlier call's work still runs, this one only
  // waits for that outcome and answers with it.
  void run_once_at_a_time(Work work, platform::Responder respond);

 private:
  static void answer(const platform::Responder& respond, const Outcome& outcome);

  std::mutex mutex_;
  // Set while an installation runs: everyone waiting for its outcome.
  std::optional<std::vector<platform::Responder>> waiting_;
  // Last, so that it is joined before the members its tasks use go away.
  platform::WorkerPool pool_;
};

}  // namespace tamblin
