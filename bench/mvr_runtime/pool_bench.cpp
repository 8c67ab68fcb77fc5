// Fork-join latency: one trivial task per worker on the static pool (add,
// run, wait) against an OpenMP parallel for with as many threads.
#include <omp.h>

#include <atomic>

#include "dz_bench.h"
#include "mvr_thread_pool.h"

namespace {

std::atomic<int> sink{0};

void touch(void*, int worker) { sink.fetch_add(worker, std::memory_order_relaxed); }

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
