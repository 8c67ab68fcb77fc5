// The handle lock that serves waiting threads in turn: a thread that comes
// back for the lock right after releasing it queues behind those already
// waiting, and the holder may take it again from inside.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "thread_state.h"
#include "utils/fair_mutex.h"

namespace {

using dovoradad::FairRecursiveMutex;

TEST(FairRecursiveMutexTest, WaitersAreServedInTheOrderTheyCame) {
  FairRecursiveMutex lock;
  std::vector<int> order;  // written under the lock
  lock.lock();
  lock.lock();  // the holder takes it again
  std::vector<std::thread> waiters;
  for (int i = 1; i <= 3; ++i) {
    std::atomic<long> tid{0};
    waiters.emplace_back([&lock, &order, &tid, i] {
      tid = dz_test::CurrentThreadId();
      std::lock_guard<FairRecursiveMutex> hold(lock);
      order.push_back(i);
    });
    // The next waiter starts once this one waits for its turn.
    while (tid.load() == 0 || !dz_test::ThreadSleeping(tid.load())) std::this_thread::yield();
  }
  lock.unlock();
  lock.unlock();
  // Straight back: behind the three waiters, never ahead of them.
  lock.lock();
  order.push_back(0);
  EXPECT_TRUE(lock.try_lock());  // the holder's own try succeeds
  lock.unlock();
  lock.unlock();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
}

}  // namespace
