// Fork-join latency: one trivial task per worker on the static pool (add,
// run, wait) against an OpenMP parallel for with as many threads. Back to
// back, and with a stretch of the caller's own work between batches (as a
// layer run on the calling thread between two split ones), the pool held
// (as a network's forward holds it) or not: there the workers' wake-up
// is what is measured.
#include <omp.h>

#include <atomic>
#include <x86intrin.h>

#include "dz_bench.h"
#include "mvr_thread_pool.h"

namespace {

// One counter per worker on a line of its own: the tasks share nothing, so
// the time is the pool's.
struct alignas(64) Slot {
  std::atomic<int> value{0};
};
Slot sink[64];

void touch(void*, int worker) { sink[worker].value.fetch_add(1, std::memory_order_relaxed); }

void BM_pool_ours(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  smtl_pool* pool = nullptr;
  if (smtl_init(&pool, threads) != MVR_SUCCESS) {
    state.SkipWithError("pool creation failed");
    return;
  }
  for (auto _ : state) {
    for (int t = 0; t < threads; ++t) smtl_add_task(pool, touch, nullptr);
    smtl_run(pool);
    smtl_wait(pool);
  }
  smtl_destroy(pool);
}

// About `ticks` time-stamp counter ticks of the caller's own work.
void callerWork(uint64_t ticks) {
  const uint64_t until = __rdtsc() + ticks;
  while (__rdtsc() < until) _mm_pause();
}

void BM_pool_gap(benchmark::State& state) {
  const int threads = 4;
  const bool held = state.range(0) != 0;
  const uint64_t gap = static_cast<uint64_t>(state.range(1));
  smtl_pool* pool = nullptr;
  if (smtl_init(&pool, threads) != MVR_SUCCESS) {
    state.SkipWithError("pool creation failed");
    return;
  }
  if (held) smtl_hold(pool);
  for (auto _ : state) {
    state.PauseTiming();
    callerWork(gap);
    state.ResumeTiming();
    for (int t = 0; t < threads; ++t) smtl_add_task(pool, touch, nullptr);
    smtl_run(pool);
    smtl_wait(pool);
  }
  if (held) smtl_release(pool);
  smtl_destroy(pool);
}

void BM_pool_openmp(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int t = 0; t < threads; ++t) touch(nullptr, omp_get_thread_num());
  }
}

}  // namespace

BENCHMARK(BM_pool_ours)->Name("static_pool_fork_join:ours")->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pool_openmp)->Name("static_pool_fork_join:peer")->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
// Gaps of 0.1 and 1 ms (in 2.1 GHz ticks), the pool free or held.
BENCHMARK(BM_pool_gap)
    ->Name("static_pool_after_gap:ours")
    ->ArgNames({"held", "gap_ticks"})
    ->Args({0, 200000})
    ->Args({1, 200000})
    ->Args({0, 2000000})
    ->Args({1, 2000000})
    ->Unit(benchmark::kMicrosecond);
