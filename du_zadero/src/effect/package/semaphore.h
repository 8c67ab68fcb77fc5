// Counting semaphore of the package decoders: one post per queued task.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dovoradad {

class Semaphore {
 public:
  void Post() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    ready_.notify_one();
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return count_ > 0; });
    --count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  uint64_t count_ = 0;
};

}  // namespace dovoradad
