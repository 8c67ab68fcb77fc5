// Runs a kernel body over [0, n) on the context's static pool. P, the
// number of threads taking part, is at most the thread count and leaves each
// thread enough work (work_per_unit element operations per unit) to pay for
// its hand-off; with P = 1 (one thread, or a small job) the body runs here
// over the whole range. Otherwise the range is cut into P consecutive home
// ranges, one per task (the calling thread's among them), each in a few
// chunks. A task claims the chunks of its own home range first, in order,
// then those left in the others: a worker the scheduler wakes late, or takes
// away mid-layer, holds back one chunk, not a quarter of the layer, and on
// idle cores worker k takes range k, as the split kernels before and after
// it do, so the values it reads are still in its cache. The records stay on
// this thread's stack until the pool has finished. Every unit is computed
// the same way whatever the cut.
#pragma once

#include <atomic>
#include <cstdint>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_thread_pool.h"

namespace mvr_ops {

inline int worker_count(const mvr_kernel_context* ctx) {
  if (ctx == nullptr || ctx->threads < 2 || ctx->static_pool == nullptr) return 1;
  return smtl_thread_count(ctx->static_pool);
}

// Chunks per taking part: enough that a late thread's chunk is a small
// share of the layer, few enough that claiming stays negligible.
constexpr int64_t kChunksPerPart = 4;
// Chunks of at least this many units are whole multiples of it: for
// element units, chunk edges then fall on 64-byte lines of an aligned
// tensor, and no two threads write one line.
constexpr int64_t kChunkAlign = 16;

template <class Body>
struct SharedRange {
  struct alignas(64) Home {
    std::atomic<int64_t> next;
    int64_t end;
  };
  const Body* body;
  int64_t chunk;
  int parts;
  Home homes[MVR_POOL_MAX_THREADS];
  static void run(void* argument, int worker) {
    SharedRange* r = static_cast<SharedRange*>(argument);
    for (int i = 0; i < r->parts; ++i) {
      Home& h = r->homes[(worker + i) % r->parts];
      for (;;) {
        const int64_t first = h.next.fetch_add(r->chunk, std::memory_order_relaxed);
        if (first >= h.end) break;
        (*r->body)(first, h.end - first < r->chunk ? h.end : first + r->chunk);
      }
    }
  }
};

template <class Body>
mvr_status run_split(const mvr_kernel_context* ctx, int64_t n, const Body& body,
                     int64_t work_per_unit = 1) {
  const int workers = worker_count(ctx) < 2 ? 1 : mvr_split_parts(ctx, n, work_per_unit);
  if (workers < 2) {
    body(0, n);
    return MVR_SUCCESS;
  }
  SharedRange<Body> range;
  range.body = &body;
  range.parts = workers;
  const int64_t share = (n + workers - 1) / workers;
  range.chunk = (share + kChunksPerPart - 1) / kChunksPerPart;
  // Home edges and chunks on whole multiples of kChunkAlign once chunks
  // are long enough.
  const int64_t align = range.chunk >= 4 * kChunkAlign ? kChunkAlign : 1;
  range.chunk = (range.chunk + align - 1) / align * align;
  for (int t = 0; t < workers; ++t) {
    int64_t first = 0, end = 0;
    mvr_split_range(n, workers, t, &first, &end);
    first = t == 0 ? 0 : first / align * align;
    end = t + 1 == workers ? n : end / align * align;
    range.homes[t].next.store(first, std::memory_order_relaxed);
    range.homes[t].end = end;
  }
  smtl_pool* pool = ctx->static_pool;
  mvr_status status = MVR_SUCCESS;
  for (int t = 0; t < workers && status == MVR_SUCCESS; ++t)
    status = smtl_add_task(pool, &SharedRange<Body>::run, &range);
  // Tasks added before a failure still run, so the record must outlive the
  // batch either way; the calling thread's own task (list 0) was the first
  // one added, and every task goes through every home range, so the whole
  // range is covered even then.
  const mvr_status ran = smtl_run(pool);
  const mvr_status waited = smtl_wait(pool);
  if (status != MVR_SUCCESS) return status;
  return ran != MVR_SUCCESS ? ran : waited;
}

}  // namespace mvr_ops
