/*
 * Tests how update work is run on threads and answered. Work passed to run may overlap, while work
 * passed to run_once_at_a_time during a running one is dropped and its responder gets the running
 * one's outcome. HeldWork keeps a task inside its work until the test releases it, which makes the
 * overlap certain rather than a matter of timing.
 */
#include "shell/update_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "support/waiting_answers.hpp"

namespace tamblin {
namespace {

using namespace std::chrono_literals;
using fakes::WaitingAnswers;

// Work that blocks until released, counting how often it started.
struct HeldWork {
  // Atomic because worker threads count up while the test thread reads.
  std::atomic<int> started{0};
  std::promise<void> release;
  // Shared, so that several tasks can wait on the one release.
  std::shared_future<void> released = release.get_future().share();

  // The returned work keeps a pointer to this object, which must therefore outlive the run.
  UpdateTasks::Work work(UpdateTasks::Outcome outcome) {
    return [this, outcome] {
      ++started;
      released.wait();
      return outcome;
    };
  }
};

// Polls up to 500 times with 10 ms between, about five seconds, then gives the final state.
template <typename Predicate>
bool eventually(Predicate holds) {
  for (int i = 0; i < 500 && !holds(); ++i) std::this_thread::sleep_for(10ms);
  return holds();
}

TEST(UpdateTasks, AnInstallationThatArrivesWhileOneRunsGetsThatOnesAnswer) {
  UpdateTasks tasks;
  HeldWork first;
  WaitingAnswers answers;
  tasks.run_once_at_a_time(first.work(nlohmann::json(true)), answers.responder());
  // The later requests must arrive while the first is running, not before it has started.
  ASSERT_TRUE(eventually([&] { return first.started == 1; }));
  // A reloaded document asks again, twice.
  HeldWork later;
  tasks.run_once_at_a_time(later.work(std::unexpected(std::string("must not run"))), answers.responder());
  tasks.run_once_at_a_time(later.work(std::unexpected(std::string("must not run"))), answers.responder());
  EXPECT_EQ(answers.count(), 0u);

  first.release.set_value();
  const auto got = answers.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  for (const auto& answer : got) {
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, true);
  }
  EXPECT_EQ(first.started, 1);
  EXPECT_EQ(later.started, 0);
}

TEST(UpdateTasks, AFailedInstallationIsAnsweredToEveryoneAndTheNextOneRunsAfresh) {
  UpdateTasks tasks;
  HeldWork failing;
  WaitingAnswers answers;
  tasks.run_once_at_a_time(failing.work(std::unexpected(std::string("disk full"))), answers.responder());
  ASSERT_TRUE(eventually([&] { return failing.started == 1; }));
  tasks.run_once_at_a_time(failing.work(std::unexpected(std::string("second run"))), answers.responder());
  failing.release.set_value();
  for (const auto& answer : answers.wait_for(2)) {
    EXPECT_FALSE(answer.ok);
    // The second request's own outcome, "second run", would appear here if its work had been run.
    EXPECT_EQ(answer.value, "disk full");
  }

  HeldWork next;
  // Released beforehand, so this work finishes without waiting.
  next.release.set_value();
  WaitingAnswers later;
  tasks.run_once_at_a_time(next.work(nlohmann::json(false)), later.responder());
  const auto got = later.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, false);
  EXPECT_EQ(next.started, 1);
}

TEST(UpdateTasks, ChecksOverlap) {
  UpdateTasks tasks;
  HeldWork checks;
  WaitingAnswers answers;
  for (unsigned i = 0; i < UpdateTasks::kThreads; ++i)
    tasks.run(checks.work(nlohmann::json(nullptr)), answers.responder());
  // No work returns before the release, so the count can reach kThreads only if that many run at
  // the same time.
  EXPECT_TRUE(eventually([&] { return checks.started == static_cast<int>(UpdateTasks::kThreads); }));
  checks.release.set_value();
  EXPECT_EQ(answers.wait_for(UpdateTasks::kThreads).size(), UpdateTasks::kThreads);
}

}  // namespace
}  // namespace tamblin
