#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mvr_thread_pool.h"

namespace {

struct Recorder {
  std::vector<int> order[2];
};

struct Tagged {
  Recorder* recorder;
  int tag;
};

void record(void* argument, int worker) {
  auto* t = static_cast<Tagged*>(argument);
  t->recorder->order[worker].push_back(t->tag);  // one worker writes its own list
}

void count(void* argument, int) { static_cast<std::atomic<int>*>(argument)->fetch_add(1); }

void slow_count(void* argument, int) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
}

void never(void*, int) { ADD_FAILURE() << "a task that was never run executed"; }

}  // namespace

TEST(MvrStaticPool, RoundRobinNewestFirstAndCursorReset) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 2), 0);
  EXPECT_EQ(smtl_thread_count(pool), 2);
  Recorder rec;
  Tagged tasks[6];
  for (int i = 0; i < 5; ++i) {
    tasks[i] = {&rec, i};
    ASSERT_EQ(smtl_add_task(pool, record, &tasks[i]), 0);
  }
  ASSERT_EQ(smtl_run(pool), 0);
  ASSERT_EQ(smtl_wait(pool), 0);
  EXPECT_EQ(rec.order[0], (std::vector<int>{4, 2, 0}));
  EXPECT_EQ(rec.order[1], (std::vector<int>{3, 1}));
  // After a wait the next task goes to worker 0 again.
  tasks[5] = {&rec, 5};
  ASSERT_EQ(smtl_add_task(pool, record, &tasks[5]), 0);
  ASSERT_EQ(smtl_run(pool), 0);
  ASSERT_EQ(smtl_wait(pool), 0);
  EXPECT_EQ(rec.order[0].back(), 5);
  EXPECT_EQ(rec.order[1].size(), 2u);
  EXPECT_EQ(smtl_destroy(pool), 0);
}

TEST(MvrStaticPool, EmptyBatchesAndManyBatches) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 4), 0);
  ASSERT_EQ(smtl_run(pool), 0);
  ASSERT_EQ(smtl_wait(pool), 0);
  std::atomic<int> n{0};
  for (int batch = 0; batch < 50; ++batch) {
    for (int t = 0; t < 6; ++t) ASSERT_EQ(smtl_add_task(pool, count, &n), 0);
    ASSERT_EQ(smtl_run(pool), 0);
    ASSERT_EQ(smtl_wait(pool), 0);
  }
  EXPECT_EQ(n.load(), 300);
  EXPECT_EQ(smtl_destroy(pool), 0);
}

TEST(MvrStaticPool, DestroyReleasesUnrunTasksAndWaitsForBatch) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 3), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(smtl_add_task(pool, never, nullptr), 0);
  EXPECT_EQ(smtl_destroy(pool), 0);  // LeakSanitizer checks the records are freed

  // Destroy while a batch still runs: it must wait, not hang in join.
  ASSERT_EQ(smtl_init(&pool, 2), 0);
  std::atomic<int> n{0};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(smtl_add_task(pool, slow_count, &n), 0);
  ASSERT_EQ(smtl_run(pool), 0);
  EXPECT_EQ(smtl_destroy(pool), 0);
  EXPECT_EQ(n.load(), 4);
}

void note_thread(void* argument, int) {
  *static_cast<std::thread::id*>(argument) = std::this_thread::get_id();
}

// The controlling thread is worker 0: a batch whose only list is list 0 runs
// entirely on the thread that waits, and the pool starts threads - 1 threads
// (the batch still finishes with a single task per worker on every list).
TEST(MvrStaticPool, CallerRunsListZero) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 4), 0);
  std::thread::id ran;
  ASSERT_EQ(smtl_add_task(pool, note_thread, &ran), 0);
  ASSERT_EQ(smtl_run(pool), 0);
  ASSERT_EQ(smtl_wait(pool), 0);
  EXPECT_EQ(ran, std::this_thread::get_id());
  std::thread::id each[4];
  for (auto& id : each) ASSERT_EQ(smtl_add_task(pool, note_thread, &id), 0);
  ASSERT_EQ(smtl_run(pool), 0);
  ASSERT_EQ(smtl_wait(pool), 0);
  for (const auto& id : each) EXPECT_NE(id, std::thread::id());
  EXPECT_EQ(smtl_destroy(pool), 0);
}

// A worker index is never used by two tasks at once, whichever thread takes
// a list: each task marks its index busy while it runs.
struct Exclusive {
  std::atomic<int> busy[4];
  std::atomic<int> clashes{0}, ran{0};
};

void exclusive_task(void* argument, int worker) {
  auto* e = static_cast<Exclusive*>(argument);
  if (e->busy[worker].exchange(1) != 0) e->clashes.fetch_add(1);
  for (volatile int i = 0; i < 2000; ++i) {
  }
  e->busy[worker].store(0);
  e->ran.fetch_add(1);
}

TEST(MvrStaticPool, WorkerIndexNeverShared) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 4), 0);
  Exclusive e;
  for (auto& b : e.busy) b.store(0);
  for (int batch = 0; batch < 200; ++batch) {
    for (int t = 0; t < 1 + batch % 9; ++t) ASSERT_EQ(smtl_add_task(pool, exclusive_task, &e), 0);
    ASSERT_EQ(smtl_run(pool), 0);
    ASSERT_EQ(smtl_wait(pool), 0);
  }
  EXPECT_EQ(e.clashes.load(), 0);
  int expected = 0;
  for (int batch = 0; batch < 200; ++batch) expected += 1 + batch % 9;
  EXPECT_EQ(e.ran.load(), expected);
  EXPECT_EQ(smtl_destroy(pool), 0);
}

TEST(MvrStaticPool, Refusals) {
  smtl_pool* pool = nullptr;
  EXPECT_EQ(smtl_init(nullptr, 2), 7);
  EXPECT_EQ(smtl_init(&pool, 0), 7);
  EXPECT_EQ(smtl_init(&pool, 129), 7);
  EXPECT_EQ(pool, nullptr);
  ASSERT_EQ(smtl_init(&pool, 128), 0);
  EXPECT_EQ(smtl_add_task(pool, nullptr, nullptr), 7);
  EXPECT_EQ(smtl_destroy(pool), 0);
  EXPECT_EQ(smtl_add_task(nullptr, count, nullptr), 7);
  EXPECT_EQ(smtl_run(nullptr), 7);
  EXPECT_EQ(smtl_wait(nullptr), 7);
  EXPECT_EQ(smtl_destroy(nullptr), 7);
  EXPECT_EQ(smtl_thread_count(nullptr), 0);
}

TEST(MvrDynamicPool, WaitWithNothingAddedAndRefusals) {
  dmtl_pool* pool = nullptr;
  EXPECT_EQ(dmtl_init(&pool, 129), 7);
  EXPECT_EQ(dmtl_init(&pool, 0), 7);
  EXPECT_EQ(dmtl_init(nullptr, 2), 7);
  ASSERT_EQ(dmtl_init(&pool, 2), 0);
  EXPECT_EQ(dmtl_thread_count(pool), 2);
  EXPECT_EQ(dmtl_wait(pool), 0);
  EXPECT_EQ(dmtl_add_task(pool, nullptr, nullptr), 7);
  EXPECT_EQ(dmtl_destroy(pool), 0);
  EXPECT_EQ(dmtl_destroy(nullptr), 7);
  EXPECT_EQ(dmtl_wait(nullptr), 7);
}

TEST(MvrDynamicPool, DestroyRunsQueuedTasks) {
  dmtl_pool* pool = nullptr;
  ASSERT_EQ(dmtl_init(&pool, 2), 0);
  std::atomic<int> n{0};
  for (int i = 0; i < 8; ++i) ASSERT_EQ(dmtl_add_task(pool, slow_count, &n), 0);
  EXPECT_EQ(dmtl_destroy(pool), 0);
  EXPECT_EQ(n.load(), 8);
}

struct DynamicExclusive {
  std::atomic<int> busy[3];
  std::atomic<int> clashes{0}, ran{0};
};

void dynamic_exclusive_task(void* argument, int worker) {
  auto* e = static_cast<DynamicExclusive*>(argument);
  if (worker < 0 || worker >= 3 || e->busy[worker].exchange(1) != 0) e->clashes.fetch_add(1);
  for (volatile int i = 0; i < 2000; ++i) {
  }
  if (worker >= 0 && worker < 3) e->busy[worker].store(0);
  e->ran.fetch_add(1);
}

// Waiters take queued tasks as worker 0, one waiter at a time: indices stay
// within the pool's count and never run two tasks at once.
TEST(MvrDynamicPool, WaitersWorkAsWorkerZero) {
  dmtl_pool* pool = nullptr;
  ASSERT_EQ(dmtl_init(&pool, 3), 0);
  DynamicExclusive e;
  for (auto& b : e.busy) b.store(0);
  std::vector<std::thread> threads;
  for (int a = 0; a < 3; ++a) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 6; ++i) ASSERT_EQ(dmtl_add_task(pool, dynamic_exclusive_task, &e), 0);
        ASSERT_EQ(dmtl_wait(pool), 0);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(e.clashes.load(), 0);
  EXPECT_EQ(e.ran.load(), 3 * 50 * 6);
  EXPECT_EQ(dmtl_destroy(pool), 0);
}

TEST(MvrDynamicPool, ConcurrentAddersAndWaiters) {
  dmtl_pool* pool = nullptr;
  ASSERT_EQ(dmtl_init(&pool, 4), 0);
  std::atomic<int> n{0};
  constexpr int kAdders = 4, kPerAdder = 200;
  std::vector<std::thread> threads;
  for (int a = 0; a < kAdders; ++a) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerAdder; ++i) ASSERT_EQ(dmtl_add_task(pool, count, &n), 0);
      // Several threads waiting at once: each must be woken when the pool drains.
      ASSERT_EQ(dmtl_wait(pool), 0);
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(dmtl_wait(pool), 0);
  EXPECT_EQ(n.load(), kAdders * kPerAdder);
  EXPECT_EQ(dmtl_destroy(pool), 0);
}
