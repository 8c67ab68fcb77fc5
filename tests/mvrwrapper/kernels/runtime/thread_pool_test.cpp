#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "mvr_kernel_context.h"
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

// A batch wakes a sleeping worker: the calling thread's own task waits for
// the other list to start on the pool's thread, round after round, each
// after the worker has had time to go to sleep (a batch only calls the
// futex wake when a worker sleeps).
namespace {

struct Handshake {
  std::atomic<bool> started{false};
  bool seen = false;
};

void wait_for_partner(void* argument, int) {
  auto* h = static_cast<Handshake*>(argument);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!h->started.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  h->seen = h->started.load();
}

void start_partner(void* argument, int) { static_cast<Handshake*>(argument)->started.store(true); }

}  // namespace

TEST(MvrStaticPool, BatchesWakeSleepingWorkers) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 2), 0);
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? 2 : 0));
    Handshake h;
    ASSERT_EQ(smtl_add_task(pool, wait_for_partner, &h), 0);  // list 0: this thread
    ASSERT_EQ(smtl_add_task(pool, start_partner, &h), 0);     // list 1: the worker
    ASSERT_EQ(smtl_run(pool), 0);
    ASSERT_EQ(smtl_wait(pool), 0);
    ASSERT_TRUE(h.seen) << "round " << round;
  }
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
// entirely on the thread that waits, even when it reaches smtl_wait late
// while the workers of a held pool poll, and the pool starts threads - 1
// threads (the batch still finishes with a single task per worker on every
// list).
TEST(MvrStaticPool, CallerRunsListZero) {
  smtl_pool* pool = nullptr;
  ASSERT_EQ(smtl_init(&pool, 4), 0);
  ASSERT_EQ(smtl_hold(pool), 0);
  for (int late = 0; late < 2; ++late) {
    std::thread::id ran;
    ASSERT_EQ(smtl_add_task(pool, note_thread, &ran), 0);
    ASSERT_EQ(smtl_run(pool), 0);
    if (late) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(smtl_wait(pool), 0);
    EXPECT_EQ(ran, std::this_thread::get_id()) << "late " << late;
  }
  ASSERT_EQ(smtl_release(pool), 0);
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
  EXPECT_EQ(smtl_hold(nullptr), 7);
  EXPECT_EQ(smtl_release(nullptr), 7);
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
  EXPECT_EQ(dmtl_hold(nullptr), 7);
  EXPECT_EQ(dmtl_release(nullptr), 7);
}

namespace {

// Thread ids of this process.
std::set<long> pool_hold_test_threads() {
  std::set<long> ids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ids.insert(std::strtol(entry->d_name, nullptr, 10));
  closedir(dir);
  return ids;
}

// True when every thread of `ids` is blocked ('S'): a worker that polls,
// yielding or not, stays runnable ('R').
bool pool_hold_test_asleep(const std::set<long>& ids) {
  for (long id : ids) {
    char path[64], line[512];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", id);
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    if (end == nullptr || end[1] != ' ' || end[2] != 'S') return false;
  }
  return true;
}

}  // namespace

namespace {

// A dynamic pool of `threads` workers: its own threads, or (crew) those of a
// static pool it borrows, as a kernel context makes it.
struct DynamicPool {
  DynamicPool(int threads, bool crew) {
    if (crew) {
      EXPECT_EQ(smtl_init(&fixed, threads), 0);
      EXPECT_EQ(dmtl_init_on(&pool, fixed), 0);
    } else {
      EXPECT_EQ(dmtl_init(&pool, threads), 0);
    }
  }
  ~DynamicPool() {
    if (pool != nullptr) {
      EXPECT_EQ(dmtl_destroy(pool), 0);
    }
    if (fixed != nullptr) {
      EXPECT_EQ(smtl_destroy(fixed), 0);
    }
  }
  // Destroys the dynamic pool now (the static one stays until the end).
  mvr_status destroy() {
    const mvr_status status = dmtl_destroy(pool);
    pool = nullptr;
    return status;
  }
  smtl_pool* fixed = nullptr;
  dmtl_pool* pool = nullptr;
};

}  // namespace

TEST(MvrDynamicPool, DestroyRunsQueuedTasks) {
  for (bool crew : {false, true}) {
    SCOPED_TRACE(crew ? "crew" : "own threads");
    DynamicPool d(2, crew);
    ASSERT_NE(d.pool, nullptr);
    EXPECT_EQ(dmtl_thread_count(d.pool), 2);
    std::atomic<int> n{0};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(dmtl_add_task(d.pool, slow_count, &n), 0);
    EXPECT_EQ(d.destroy(), 0);
    EXPECT_EQ(n.load(), 8);
  }
}

struct DynamicExclusive {
  int workers = 3;
  std::atomic<int> busy[4];
  std::atomic<int> clashes{0}, ran{0};
};

void dynamic_exclusive_task(void* argument, int worker) {
  auto* e = static_cast<DynamicExclusive*>(argument);
  const bool valid = worker >= 0 && worker < e->workers;
  if (!valid || e->busy[worker].exchange(1) != 0) e->clashes.fetch_add(1);
  for (volatile int i = 0; i < 2000; ++i) {
  }
  if (valid) e->busy[worker].store(0);
  e->ran.fetch_add(1);
}

// Waiters take queued tasks as worker 0, one waiter at a time: indices stay
// within the pool's count and never run two tasks at once. On a crew one
// waiter at a time drives the static pool, whichever thread it is.
TEST(MvrDynamicPool, WaitersWorkAsWorkerZero) {
  for (bool crew : {false, true}) {
    SCOPED_TRACE(crew ? "crew" : "own threads");
    DynamicPool d(3, crew);
    DynamicExclusive e;
    for (auto& b : e.busy) b.store(0);
    std::vector<std::thread> threads;
    for (int a = 0; a < 3; ++a) {
      threads.emplace_back([&] {
        for (int round = 0; round < 50; ++round) {
          for (int i = 0; i < 6; ++i)
            ASSERT_EQ(dmtl_add_task(d.pool, dynamic_exclusive_task, &e), 0);
          ASSERT_EQ(dmtl_wait(d.pool), 0);
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(e.clashes.load(), 0);
    EXPECT_EQ(e.ran.load(), 3 * 50 * 6);
  }
}

TEST(MvrDynamicPool, ConcurrentAddersAndWaiters) {
  for (bool crew : {false, true}) {
    SCOPED_TRACE(crew ? "crew" : "own threads");
    DynamicPool d(4, crew);
    std::atomic<int> n{0};
    constexpr int kAdders = 4, kPerAdder = 200;
    std::vector<std::thread> threads;
    for (int a = 0; a < kAdders; ++a) {
      threads.emplace_back([&] {
        for (int i = 0; i < kPerAdder; ++i) ASSERT_EQ(dmtl_add_task(d.pool, count, &n), 0);
        // Several threads waiting at once: each must be woken when the pool drains.
        ASSERT_EQ(dmtl_wait(d.pool), 0);
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(dmtl_wait(d.pool), 0);
    EXPECT_EQ(n.load(), kAdders * kPerAdder);
  }
}

namespace {

// A task of a static pool batch that queues work on the dynamic pool
// sharing its threads and waits for it.
struct Nested {
  dmtl_pool* pool;
  DynamicExclusive* e;
};

void nested_wait(void* argument, int) {
  auto* n = static_cast<Nested*>(argument);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dmtl_add_task(n->pool, dynamic_exclusive_task, n->e), 0);
  EXPECT_EQ(dmtl_wait(n->pool), 0);
}

}  // namespace

// A crew pool spreads a wait's tasks over the static pool's threads (no more
// lists than tasks), and a wait from inside the static pool's own batch
// runs the queue there instead of starting a second batch of it.
TEST(MvrDynamicPool, CrewRunsOnTheStaticPoolsThreads) {
  DynamicPool d(3, true);
  DynamicExclusive e;
  for (auto& b : e.busy) b.store(0);
  // One task: one list, the waiting thread's own.
  std::thread::id ran;
  ASSERT_EQ(dmtl_add_task(d.pool, note_thread, &ran), 0);
  ASSERT_EQ(dmtl_wait(d.pool), 0);
  EXPECT_EQ(ran, std::this_thread::get_id());
  Nested nested[3] = {{d.pool, &e}, {d.pool, &e}, {d.pool, &e}};
  for (int round = 0; round < 40; ++round) {
    for (Nested& n : nested) ASSERT_EQ(smtl_add_task(d.fixed, nested_wait, &n), 0);
    ASSERT_EQ(smtl_run(d.fixed), 0);
    ASSERT_EQ(smtl_wait(d.fixed), 0);
  }
  EXPECT_EQ(e.clashes.load(), 0);
  EXPECT_EQ(e.ran.load(), 40 * 3 * 5);
  EXPECT_EQ(dmtl_init_on(nullptr, d.fixed), 7);
  dmtl_pool* none = nullptr;
  EXPECT_EQ(dmtl_init_on(&none, nullptr), 7);
}

namespace {

// Tasks that hold until all `total` of them have started (or a second has
// passed: the test then fails on the order instead of hanging), noting the
// worker index each ran with.
struct Gate {
  std::atomic<int> started{0};
  int total = 0;
  int worker[16] = {};
};

struct GateTask {
  Gate* gate;
  int index;
};

void wait_at_gate(void* argument, int worker) {
  auto* t = static_cast<GateTask*>(argument);
  t->gate->worker[t->index] = worker;
  t->gate->started.fetch_add(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (t->gate->started.load() < t->gate->total && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}

}  // namespace

// A crew batch hands list k the k-th run of its tasks in queue order: with
// every list busy until all have started, no list takes another's share, so
// on each layer worker k runs the same part (a layer split as the one
// before finds its inputs where it wrote them). Ten tasks on four lists:
// shares of 2, 3, 2 and 3 tasks; each list's first task is its share's first.
TEST(MvrDynamicPool, CrewListsTakeTheirOwnShareFirst) {
  for (const int tasks : {4, 10}) {
    DynamicPool d(4, true);
    Gate gate;
    gate.total = 4;
    GateTask records[10];
    for (int i = 0; i < tasks; ++i) {
      records[i] = {&gate, i};
      ASSERT_EQ(dmtl_add_task(d.pool, wait_at_gate, &records[i]), 0);
    }
    ASSERT_EQ(dmtl_wait(d.pool), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(gate.worker[tasks * k / 4], k) << tasks << " tasks, share " << k;
  }
}

// A kernel context of T threads starts T - 1: its dynamic pool runs on the
// static pool's threads instead of polling beside them between layers.
TEST(MvrKernelContextThreads, OneSetOfWorkers) {
  const std::set<long> before = pool_hold_test_threads();
  mvr_kernel_context* context = nullptr;
  ASSERT_EQ(mvr_kernel_context_create(&context, 4), 0);
  size_t started = 0;
  for (long id : pool_hold_test_threads()) started += before.count(id) == 0;
  EXPECT_EQ(started, 3u);
  DynamicExclusive e;
  e.workers = 4;
  for (auto& b : e.busy) b.store(0);
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 1 + round % 7; ++i)
      ASSERT_EQ(dmtl_add_task(context->dynamic_pool, dynamic_exclusive_task, &e), 0);
    ASSERT_EQ(dmtl_wait(context->dynamic_pool), 0);
  }
  EXPECT_EQ(e.clashes.load(), 0);
  EXPECT_EQ(mvr_kernel_context_destroy(context), 0);
}


// Idle workers fall asleep after a batch: soon when nobody holds the pool,
// once the last hold ends, and after a bounded poll under a hold nobody
// ends. A worker that polls forever keeps this test from finishing. A
// release without a hold is refused.
TEST(MvrPoolHold, IdleWorkersFallAsleep) {
  struct Case {
    bool dynamic;
    int holds;
    bool released;
  };
  const Case cases[] = {{false, 0, false}, {false, 2, true}, {false, 1, false},
                        {true, 0, false},  {true, 2, true},  {true, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dynamic " << c.dynamic << " holds " << c.holds);
    const std::set<long> before = pool_hold_test_threads();
    smtl_pool* fixed = nullptr;
    dmtl_pool* queue = nullptr;
    ASSERT_EQ(c.dynamic ? dmtl_init(&queue, 4) : smtl_init(&fixed, 4), 0);
    std::set<long> workers;
    for (long id : pool_hold_test_threads())
      if (before.count(id) == 0) workers.insert(id);
    EXPECT_EQ(workers.size(), 3u);
    const auto hold = [&] { return c.dynamic ? dmtl_hold(queue) : smtl_hold(fixed); };
    const auto release = [&] { return c.dynamic ? dmtl_release(queue) : smtl_release(fixed); };
    for (int h = 0; h < c.holds; ++h) EXPECT_EQ(hold(), 0);
    std::atomic<int> n{0};
    for (int t = 0; t < 8; ++t)
      ASSERT_EQ(c.dynamic ? dmtl_add_task(queue, count, &n) : smtl_add_task(fixed, count, &n), 0);
    if (!c.dynamic) {
      ASSERT_EQ(smtl_run(fixed), 0);
    }
    ASSERT_EQ(c.dynamic ? dmtl_wait(queue) : smtl_wait(fixed), 0);
    EXPECT_EQ(n.load(), 8);
    if (c.released) {
      for (int h = 0; h < c.holds; ++h) EXPECT_EQ(release(), 0);
      EXPECT_EQ(release(), 7);
    }
    while (!pool_hold_test_asleep(workers)) std::this_thread::yield();
    if (!c.released) {
      for (int h = 0; h < c.holds; ++h) EXPECT_EQ(release(), 0);
    }
    EXPECT_EQ(c.dynamic ? dmtl_destroy(queue) : smtl_destroy(fixed), 0);
  }
}
