// The worker pool drains its queue on every run, once per item, and refuses
// to start in ways that would leave run() waiting forever.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "largest_allocation.h"
#include "log_capture.h"
#include "object_tracker/worker_pool.h"

namespace dovoradad {
namespace tld {
namespace {

struct Owner {
  std::mutex lock;
  std::deque<IndexRange> queue;
  std::vector<std::atomic<int>> hits = std::vector<std::atomic<int>>(1000);
  std::atomic<int> passes{0};
};

// The queue's first item, taken under the owner's lock; false when empty.
bool takeFront(Owner* owner, IndexRange* range) {
  std::lock_guard<std::mutex> hold(owner->lock);
  if (owner->queue.empty()) return false;
  *range = owner->queue.front();
  owner->queue.pop_front();
  return true;
}

void process(Owner* owner, const IndexRange& range) {
  for (int i = range.begin; i < range.end; ++i) ++owner->hits[i];
  ++owner->passes;
}

bool takeOne(void* parameter) {
  Owner* owner = static_cast<Owner*>(parameter);
  IndexRange range;
  if (!takeFront(owner, &range)) return false;
  process(owner, range);
  return true;
}

TEST(WorkerPoolTest, EveryRunProcessesEachItemOnce) {
  for (int threads : {3, 1, 0, 8}) {
    Owner owner;
    WorkerPool pool(threads);
    pool.setCallback(&takeOne);
    ASSERT_EQ(pool.threadCount(), threads < 1 ? 1 : threads);
    std::vector<void*> parameters(pool.threadCount(), &owner);
    ASSERT_TRUE(pool.start(parameters));
    for (int run = 0; run < 50; ++run) {
      // More workers than items (run 0 has 2 items) must neither hang nor
      // lose an item.
      const int items = run % 7 == 0 ? 2 : 100;
      {
        std::lock_guard<std::mutex> hold(owner.lock);
        for (int i = 0; i < items; ++i) owner.queue.push_back({i * 10, i * 10 + 10});
      }
      ASSERT_TRUE(pool.run(owner.queue));
      EXPECT_TRUE(owner.queue.empty());
    }
    pool.stop();
    const int rounds = 50, smallRuns = 8;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(owner.hits[i].load(), rounds) << threads << " threads";
    EXPECT_EQ(owner.hits[999].load(), rounds - smallRuns);
  }
}

// Memory may run out at any request a start makes: that start throws or
// refuses with no worker left running, so a later start and run work and the
// pool's end returns (a worker left over from the failed start, not among
// those the pool joins, kept the end waiting for ever).
TEST(WorkerPoolTest, AStartThatRunsOutOfMemoryLeavesNoWorkerBehind) {
  Owner owner;
  const std::vector<void*> parameters(4, &owner);
  long requests = 0;
  {
    WorkerPool pool(4);
    pool.setCallback(&takeOne);
    dz_test::RefusedAllocation count(0);
    ASSERT_TRUE(pool.start(parameters));
    requests = count.requests();
  }
  ASSERT_GT(requests, 0);
  for (long refused = 1; refused <= requests; ++refused) {
    SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
    WorkerPool pool(4);
    pool.setCallback(&takeOne);
    bool started = false;
    try {
      dz_test::RefusedAllocation watch(refused);
      started = pool.start(parameters);
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(pool.running(), started);
    if (!started) {
      ASSERT_TRUE(pool.start(parameters));
    }
    {
      std::lock_guard<std::mutex> hold(owner.lock);
      for (int i = 0; i < 10; ++i) owner.queue.push_back({i, i + 1});
    }
    ASSERT_TRUE(pool.run(owner.queue));
    EXPECT_TRUE(owner.queue.empty());
  }
}

// A callback that throws (memory that ran out in a worker) ends only its
// worker's pass: run() returns once every pass ended and throws the
// exception on the owner's thread, where the caller's guard answers it, and
// the pool runs again after it. An exception leaving a worker thread would
// end the process.
// Item 13 is looked at and taken under one hold of the lock: looked at
// first and taken by takeOne after, another worker could take item 12 in
// between and this one item 13 without throwing (it did, one run in many
// under ThreadSanitizer with 4 workers).
bool takeOneOrRunOut(void* parameter) {
  Owner* owner = static_cast<Owner*>(parameter);
  IndexRange range;
  if (!takeFront(owner, &range)) return false;
  if (range.begin == 13) throw std::bad_alloc();
  process(owner, range);
  return true;
}

TEST(WorkerPoolTest, AWorkerThatRunsOutOfMemoryFailsTheRunOnTheOwnersThread) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Owner owner;
    WorkerPool pool(threads);
    pool.setCallback(&takeOneOrRunOut);
    ASSERT_TRUE(pool.start(std::vector<void*>(pool.threadCount(), &owner)));
    for (int round = 0; round < 2; ++round) {
      {
        std::lock_guard<std::mutex> hold(owner.lock);
        for (int i = 0; i < 20; ++i) owner.queue.push_back({i, i + 1});
      }
      EXPECT_THROW(pool.run(owner.queue), std::bad_alloc);
      std::lock_guard<std::mutex> hold(owner.lock);
      owner.queue.clear();  // what the failed run left, as an owner clears it
    }
    {
      std::lock_guard<std::mutex> hold(owner.lock);
      for (int i = 0; i < 20; ++i) owner.queue.push_back({i + 20, i + 21});
    }
    EXPECT_TRUE(pool.run(owner.queue));
    EXPECT_TRUE(owner.queue.empty());
  }
}

TEST(WorkerPoolTest, StartRefusesWhatWouldHangARun) {
  Owner owner;
  WorkerPool pool(3);
  pool.setCallback(&takeOne);
  EXPECT_EQ(dz_test::CapturedLog([&] { EXPECT_FALSE(pool.start({&owner, &owner})); }),
            dz_test::ErrorLine("param num isnot equal to thread num\n"));
  EXPECT_NE(dz_test::CapturedLog([&] { EXPECT_FALSE(pool.start({&owner, nullptr, &owner})); })
                .find("multi thread process failed"),
            std::string::npos);
  EXPECT_FALSE(pool.running());
  owner.queue.push_back({0, 10});
  EXPECT_FALSE(pool.run(owner.queue));

  WorkerPool noCallback(2);
  EXPECT_NE(dz_test::CapturedLog([&] { EXPECT_FALSE(noCallback.start({&owner, &owner})); })
                .find("multi thread process failed"),
            std::string::npos);
}

TEST(WorkerPoolTest, StopJoinsAndThePoolCanStartAgain) {
  Owner owner;
  WorkerPool pool(3);
  pool.setCallback(&takeOne);
  std::vector<void*> parameters(3, &owner);
  ASSERT_TRUE(pool.start(parameters));
  pool.stop();
  pool.stop();
  EXPECT_FALSE(pool.running());
  ASSERT_TRUE(pool.start(parameters));
  owner.queue.push_back({0, 5});
  ASSERT_TRUE(pool.run(owner.queue));
  EXPECT_EQ(owner.hits[4].load(), 1);
  // Started again while running it keeps its workers: runs and the stop
  // still see three.
  EXPECT_TRUE(pool.start(parameters));
  EXPECT_TRUE(pool.running());
  owner.queue.push_back({5, 10});
  ASSERT_TRUE(pool.run(owner.queue));
  EXPECT_EQ(owner.hits[9].load(), 1);
  pool.stop();
  EXPECT_FALSE(pool.running());
}

}  // namespace
}  // namespace tld
}  // namespace dovoradad
