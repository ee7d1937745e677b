// The worker pool of the asynchronous commands. A task may wait a long time (a dialog the user
// leaves open), so the pool grows when every worker is busy instead of making other commands
// queue behind it; idle extra workers leave after a while.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace dovira {

class WorkerPool {
 public:
  explicit WorkerPool(size_t min_workers = 4, size_t max_workers = 64);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // waits for running tasks; queued ones still run

  void submit(std::function<void()> task);
  size_t workers() const;

 private:
  void work();
  mutable std::mutex lock_;
  std::condition_variable wake_, gone_;
  std::deque<std::function<void()>> queue_;
  size_t min_, max_, workers_ = 0, idle_ = 0;
  bool stopping_ = false;
};

}  // namespace dovira
