// Calls on live handles and destroys that meet them: a handle destroyed
// while calls run on it is out of the live set at once and freed exactly
// once, by the last call as it ends, on that call's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "largest_allocation.h"
#include "utils/handle_registry.h"

namespace {

using dovoradad::HandleCall;
using dovoradad::LiveHandles;
using dovoradad::PublishHandle;
using dovoradad::RetireHandle;

struct Thing {
  int value = 7;
  ~Thing();
};

std::atomic<int> g_deleted{0};
Thing::~Thing() { ++g_deleted; }

std::atomic<int> g_freed{0};
std::thread::id g_freed_on;

void FreeThing(void* handle) {
  g_freed_on = std::this_thread::get_id();
  delete static_cast<Thing*>(handle);
  ++g_freed;
}

// A step one thread waits for another to reach (no clock).
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Answers that read nothing through the handle: live means published and
// not yet retired; null and foreign pointers are never live.
TEST(HandleCallsTest, OnlyPublishedHandlesAreLive) {
  struct Family;
  g_freed = 0;
  dovoradad::HandleRegistry& registry = LiveHandles<Family>();
  Thing foreign;
  Thing* thing = new Thing();
  EXPECT_FALSE(registry.Contains(nullptr));
  EXPECT_FALSE(registry.Enter(nullptr));
  EXPECT_FALSE(registry.Contains(&foreign));
  EXPECT_FALSE(registry.Enter(&foreign));
  EXPECT_FALSE(registry.Contains(thing));
  PublishHandle<Thing, Family>(thing);
  EXPECT_TRUE(registry.Contains(thing));
  ASSERT_TRUE(registry.Enter(thing));
  EXPECT_TRUE(RetireHandle<Family>(thing, FreeThing));
  EXPECT_FALSE(registry.Contains(thing));  // retired while its call runs
  EXPECT_FALSE(registry.Enter(thing));
  EXPECT_EQ(g_freed.load(), 0);
  registry.Leave(thing);
  EXPECT_EQ(g_freed.load(), 1);
  EXPECT_FALSE(RetireHandle<Family>(thing, FreeThing));
}

// Memory may run out entering a new handle in the live set: the publish
// then throws std::bad_alloc (for the entry's guard) and deletes the handle,
// which is not live, instead of losing it.
TEST(HandleCallsTest, AHandleThatCannotBePublishedIsFreed) {
  struct Family;
  dovoradad::HandleRegistry& registry = LiveHandles<Family>();
  long requests = 0;
  {
    Thing* thing = new Thing();
    {
      dz_test::RefusedAllocation count(0);
      PublishHandle<Thing, Family>(thing);
      requests = count.requests();
    }
    ASSERT_TRUE(RetireHandle<Family>(thing, FreeThing));
  }
  ASSERT_GT(requests, 0);
  for (long refused = 1; refused <= requests; ++refused) {
    Thing* thing = new Thing();
    g_deleted = 0;
    bool thrown = false;
    try {
      dz_test::RefusedAllocation watch(refused);
      PublishHandle<Thing, Family>(thing);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    if (thrown) {
      EXPECT_EQ(g_deleted.load(), 1) << refused;
    } else {
      EXPECT_TRUE(registry.Contains(thing)) << refused;
      EXPECT_TRUE(RetireHandle<Family>(thing, FreeThing));
    }
  }
}

TEST(HandleCallsTest, DestroyInsideCallsFreesAfterTheOutermost) {
  g_freed = 0;
  Thing* thing = PublishHandle(new Thing());
  {
    const HandleCall<Thing> outer(thing);
    ASSERT_TRUE(outer);
    {
      const HandleCall<Thing> inner(thing);  // a callback calling back in
      ASSERT_TRUE(inner);
      EXPECT_TRUE(RetireHandle<Thing>(thing, &FreeThing));
      // Gone for everything that starts now; a second destroy frees nothing.
      EXPECT_FALSE(HandleCall<Thing>(thing));
      EXPECT_FALSE(LiveHandles<Thing>().Contains(thing));
      EXPECT_FALSE(RetireHandle<Thing>(thing, &FreeThing));
      EXPECT_EQ(inner->value, 7);
    }
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(outer->value, 7);
  }
  EXPECT_EQ(g_freed, 1);
  // Without calls: freed by the destroy itself.
  thing = PublishHandle(new Thing());
  EXPECT_TRUE(RetireHandle<Thing>(thing, &FreeThing));
  EXPECT_EQ(g_freed, 2);
  EXPECT_FALSE(HandleCall<Thing>(nullptr));
  EXPECT_FALSE(RetireHandle<Thing>(nullptr, &FreeThing));
}

TEST(HandleCallsTest, DestroyFromAnotherThreadFreesOnTheCallingThread) {
  g_freed = 0;
  Thing* thing = PublishHandle(new Thing());
  Gate entered, destroyed;
  std::thread::id caller;
  std::thread call([&] {
    caller = std::this_thread::get_id();
    const HandleCall<Thing> held(thing);
    ASSERT_TRUE(held);
    entered.Open();
    destroyed.Wait();
    EXPECT_EQ(held->value, 7);  // still there after the destroy returned
  });
  entered.Wait();
  EXPECT_TRUE(RetireHandle<Thing>(thing, &FreeThing));  // returns without waiting
  destroyed.Open();
  call.join();
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(g_freed_on, caller);
}

TEST(HandleCallsTest, CallsAndDestroysOnManyThreadsFreeOnce) {
  g_freed = 0;
  Thing* thing = PublishHandle(new Thing());
  std::atomic<int> retired{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const HandleCall<Thing> held(thing);
        if (held) {
          EXPECT_EQ(held->value, 7);
        }
        if (t % 2 == 1 && i == 500 * t) retired += RetireHandle<Thing>(thing, &FreeThing);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(retired, 1);
  EXPECT_EQ(g_freed, 1);
}

}  // namespace

// A call that hands out storage of its handle: destroyed while it ran (by
// itself, as a callback may, or on another thread while a second call still
// runs), the handle's storage is freed or about to be, so each call running
// at the destroy answers -2 and takes its output back; a call the destroy
// did not meet answers as it would.
TEST(HandleCallsTest, HandedOutStorageIsTakenBackFromCallsADestroyMet) {
  g_freed = 0;
  Thing* thing = PublishHandle(new Thing());
  int withdrawn = 0;
  {
    HandleCall<Thing> held(thing);
    EXPECT_EQ(held.handOut(5, [&] { ++withdrawn; }), 5);
    EXPECT_FALSE(held);
  }
  EXPECT_EQ(withdrawn, 0);
  {
    HandleCall<Thing> held(thing);
    EXPECT_TRUE(RetireHandle<Thing>(thing, &FreeThing));
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(held.handOut(0, [&] { ++withdrawn; }), -2);
    EXPECT_EQ(g_freed, 1);  // freed by that call as it ended
  }
  EXPECT_EQ(withdrawn, 1);

  thing = PublishHandle(new Thing());
  Gate entered, destroyed;
  std::thread other([&] {
    HandleCall<Thing> held(thing);
    entered.Open();
    destroyed.Wait();
    EXPECT_EQ(held.handOut(0, [&] { ++withdrawn; }), -2);
  });
  entered.Wait();
  {
    HandleCall<Thing> held(thing);
    EXPECT_TRUE(RetireHandle<Thing>(thing, &FreeThing));
    destroyed.Open();
    other.join();  // the other call ended first: this one frees
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(held.handOut(0, [&] { ++withdrawn; }), -2);
  }
  EXPECT_EQ(g_freed, 2);
  EXPECT_EQ(withdrawn, 3);
}

// A withdrawal clears an output the call wrote and leaves one it did not
// (a refused call still writes nothing).
TEST(HandleCallsTest, AWithdrawalClearsOnlyWhatTheCallWrote) {
  struct Out {
    int* p;
    int n;
  };
  int storage = 0;
  Out written{nullptr, 0}, untouched{&storage, 3};
  const dovoradad::HandedOut<Out> a(&written), b(&untouched);
  written = {&storage, 1};
  a.withdraw();
  b.withdraw();
  EXPECT_EQ(written.p, nullptr);
  EXPECT_EQ(written.n, 0);
  EXPECT_EQ(untouched.p, &storage);
  EXPECT_EQ(untouched.n, 3);
}
