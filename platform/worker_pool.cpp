/*
 * Runs queued tasks on a fixed set of threads; the mutex guards the queue and the stop flag, and
 * the condition variable wakes idle workers.
 */
#include "platform/worker_pool.hpp"

namespace tamblin::platform {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means the pool is stopping; testing the queue rather than
      // the flag lets workers drain it first.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so other workers and spawn can use the queue meanwhile.
    task();
  }
}

}  // namespace tamblin::platform
