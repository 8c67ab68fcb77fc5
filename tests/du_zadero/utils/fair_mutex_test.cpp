// The handle lock that serves waiting threads in turn: a thread that comes
// back for the lock right after releasing it queues behind those already
// waiting, and the holder may take it again from inside.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "thread_state.h"
#include "utils/fair_mutex.h"

namespace {

using dovoradad::FairRecursiveMutex;

// A try_lock that took a free lock ahead of a queued waiter would break the
// order the lock exists for; none is offered, so std::lock and
// std::try_to_lock cannot reach one.
template <class T, class = void>
struct HasTryLock : std::false_type {};
template <class T>
struct HasTryLock<T, std::void_t<decltype(std::declval<T&>().try_lock())>> : std::true_type {};
static_assert(!HasTryLock<FairRecursiveMutex>::value, "a try_lock must keep the waiters' order");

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
    while (tid.load() == 0) std::this_thread::yield();
    dz_test::WaitUntilThreadBlocks(tid.load());
  }
  lock.unlock();
  lock.unlock();
  // Straight back: behind the three waiters, never ahead of them.
  lock.lock();
  order.push_back(0);
  lock.unlock();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
}

}  // namespace
