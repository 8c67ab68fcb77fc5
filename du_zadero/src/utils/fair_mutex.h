// The lock of a handle whose frame call runs in a loop on one thread while
// other threads change the handle. A plain mutex lets the frame thread take
// the lock again right after each frame, before a waiting setter wakes, so a
// setter may wait for ever. This one serves lockers in the order they came:
// a setter waits for the frame in progress (and one frame queued before it)
// at most. Recursive: a callback made under the lock may call the handle's
// functions again on the same thread. Usable with std::lock_guard and
// std::unique_lock. There is no try_lock: nothing here needs one, and a try
// would have to keep the order too (std::lock and std::try_to_lock refuse
// to compile without it).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace dovoradad {

class FairRecursiveMutex {
 public:
  FairRecursiveMutex() = default;
  FairRecursiveMutex(const FairRecursiveMutex&) = delete;
  FairRecursiveMutex& operator=(const FairRecursiveMutex&) = delete;

  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(mutex_);
    if (depth_ > 0 && owner_ == self) {
      ++depth_;
      return;
    }
    const uint64_t ticket = nextTicket_++;
    if (ticket != serving_ || depth_ > 0) {
      ++waiting_;
      turn_.wait(guard, [&] { return ticket == serving_ && depth_ == 0; });
      --waiting_;
    }
    owner_ = self;
    depth_ = 1;
  }

  void unlock() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (--depth_ > 0) return;
    owner_ = std::thread::id();
    ++serving_;
    if (waiting_ > 0) turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::thread::id owner_;
  int depth_ = 0;
  int waiting_ = 0;
  uint64_t nextTicket_ = 0;  // the ticket the next locker takes
  uint64_t serving_ = 0;     // the ticket whose turn it is
};

}  // namespace dovoradad
