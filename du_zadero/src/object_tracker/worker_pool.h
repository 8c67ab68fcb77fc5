// A fixed set of POSIX worker threads that run one callback over a shared
// queue of index ranges; the owner blocks in run() until the queue is drained.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "object_tracker/track_box.h"

namespace dovoradad {
namespace tld {

// A counting semaphore from a mutex and a condition variable.
class CountingSignal {
 public:
  void post();
  void wait();
  // Takes the count down to 0.
  void drain();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int64_t count_ = 0;
};

class WorkerPool {
 public:
  // Takes one item of the owner's queue under the owner's lock and processes
  // it; false when the queue was empty. Testing the queue inside the callback
  // keeps every read of the queue under that lock.
  using Callback = bool (*)(void* parameter);

  // 0 or negative means one thread.
  explicit WorkerPool(int threadCount);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void setCallback(Callback callback) { callback_ = callback; }
  int threadCount() const { return threadCount_; }
  bool running() const { return started_; }

  // One non-null parameter per thread and a callback; false (nothing left
  // running) on a wrong count, a missing callback or parameter, or a thread
  // that cannot be created.
  bool start(const std::vector<void*>& parameters);
  // Releases every worker once and returns when all passes have ended, so the
  // queue is drained. False (nothing run) when the pool is not running. An
  // exception a callback threw (memory that ran out) ends that worker's pass
  // and is thrown again here, on the owner's thread, once all passes ended.
  bool run(std::deque<IndexRange>& queue);
  // Stops and joins the workers; the pool can be started again afterwards.
  void stop();

 private:
  struct Argument {
    int index = 0;
    WorkerPool* pool = nullptr;
    void* parameter = nullptr;
  };
  static void* threadMain(void* argument);

  CountingSignal startSignal_;
  CountingSignal doneSignal_;
  std::vector<pthread_t> threads_;
  int32_t threadCount_ = 1;
  std::atomic<bool> stop_{false};
  std::vector<Argument> arguments_;
  Callback callback_ = nullptr;
  std::deque<IndexRange>* work_ = nullptr;
  bool started_ = false;
  std::mutex failureLock_;
  std::exception_ptr failure_;  // the first a callback threw in this run
};

}  // namespace tld
}  // namespace dovoradad
