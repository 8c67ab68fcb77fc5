// The worker pool: every task index once per job, counts clamped, many
// consecutive jobs (the ThreadSanitizer run uses the last test).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Parallelizer.h"

namespace {

struct Tally {
  std::atomic<int> calls[Parallelizer::kMaxThreads]{};
  std::atomic<int> other_thread{0};
  std::thread::id caller = std::this_thread::get_id();
};

void Count(int task, void* user) {
  auto* t = static_cast<Tally*>(user);
  t->calls[task].fetch_add(1);
  if (std::this_thread::get_id() != t->caller) t->other_thread.fetch_add(1);
}

TEST(ParallelizerTest, EachIndexOncePerJob) {
  const struct {
    int requested, threads;
  } cases[] = {{1, 1}, {2, 2}, {16, 16}, {20, 16}, {0, 1}, {-3, 1}};
  for (const auto& c : cases) {
    Parallelizer pool(c.requested);
    ASSERT_EQ(pool.threads, c.threads);
    EXPECT_EQ(pool.started(), c.threads);
    for (int job = 0; job < 2; ++job) {
      Tally tally;
      Parallelizer::Job j;
      j.function = Count;
      j.user = &tally;
      pool.run(j);
      for (int i = 0; i < Parallelizer::kMaxThreads; ++i)
        EXPECT_EQ(tally.calls[i].load(), i < c.threads ? 1 : 0) << c.requested << " index " << i;
      EXPECT_EQ(tally.other_thread.load(), c.threads);  // all on the workers
    }
  }
}

TEST(ParallelizerTest, NullFunctionAndManyJobs) {
  Parallelizer pool(16);
  pool.run(Parallelizer::Job{});
  std::vector<int> slots(16 * 10000, 0);
  struct Data {
    std::vector<int>* slots;
    int job;
  } data{&slots, 0};
  Parallelizer::Job j;
  j.function = [](int task, void* user) {
    auto* d = static_cast<Data*>(user);
    (*d->slots)[static_cast<size_t>(d->job * 16 + task)] += 1;
  };
  j.user = &data;
  for (data.job = 0; data.job < 10000; ++data.job) pool.run(j);
  for (int v : slots) ASSERT_EQ(v, 1);
}

}  // namespace
