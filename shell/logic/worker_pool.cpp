/*
 * Runs submitted closures on detached threads that share one mutex-guarded queue. No thread exists
 * until a task arrives. Threads grow up to max_, and those above min_ leave after 30 idle seconds.
 */
#include "shell/logic/worker_pool.h"

#include <chrono>
#include <thread>

namespace dovira {

WorkerPool::WorkerPool(size_t min_workers, size_t max_workers) : min_(min_workers), max_(max_workers) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(lock_);
  stopping_ = true;
  wake_.notify_all();
  gone_.wait(lock, [this] { return workers_ == 0; });
}

size_t WorkerPool::workers() const {
  std::lock_guard lock(lock_);
  return workers_;
}

void WorkerPool::submit(std::function<void()> task) {
  std::lock_guard lock(lock_);
  queue_.push_back(std::move(task));
  // Idle workers can take every queued task, or max_ is reached: wake one. Otherwise start a
  // thread; it needs no notify, since wait_for checks the queue before sleeping.
  if (idle_ >= queue_.size() || workers_ >= max_) {
    wake_.notify_one();
    return;
  }
  ++workers_;
  std::thread([this] { work(); }).detach();
}

void WorkerPool::work() {
  std::unique_lock lock(lock_);
  for (;;) {
    ++idle_;
    bool woke = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !queue_.empty() || stopping_; });
    --idle_;
    // A worker leaves only with nothing queued: on stop, or on a 30-second timeout while above
    // min_. At or below min_ it waits again.
    if (queue_.empty() && (stopping_ || (!woke && workers_ > min_))) break;
    if (queue_.empty()) continue;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --workers_;
  gone_.notify_all();
}

}  // namespace dovira
