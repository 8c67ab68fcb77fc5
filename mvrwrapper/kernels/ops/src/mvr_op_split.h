// Runs a kernel body over [0, n) on the context's static pool: n units in P
// consecutive ranges, the first n mod P one unit larger, one task per range,
// task records on this thread's stack until the pool has finished. P is at
// most the thread count and leaves each range enough work (work_per_unit
// element operations per unit) to pay for its hand-off; with P = 1 (one
// thread, or a small job) the body runs here over the whole range. Every
// unit is computed the same way whatever P is.
#pragma once

#include <cstdint>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_thread_pool.h"

namespace mvr_ops {

inline int worker_count(const mvr_kernel_context* ctx) {
  if (ctx == nullptr || ctx->threads < 2 || ctx->static_pool == nullptr) return 1;
  return smtl_thread_count(ctx->static_pool);
}

template <class Body>
struct RangeTask {
  const Body* body;
  int64_t first;
  int64_t end;
  static void run(void* argument, int) {
    const RangeTask* t = static_cast<const RangeTask*>(argument);
    (*t->body)(t->first, t->end);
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
  RangeTask<Body> tasks[MVR_POOL_MAX_THREADS];
  smtl_pool* pool = ctx->static_pool;
  mvr_status status = MVR_SUCCESS;
  for (int t = 0; t < workers && status == MVR_SUCCESS; ++t) {
    tasks[t].body = &body;
    mvr_split_range(n, workers, t, &tasks[t].first, &tasks[t].end);
    status = smtl_add_task(pool, &RangeTask<Body>::run, &tasks[t]);
  }
  // Tasks added before a failure still run, so the records must outlive the
  // batch either way.
  const mvr_status ran = smtl_run(pool);
  const mvr_status waited = smtl_wait(pool);
  if (status != MVR_SUCCESS) return status;
  return ran != MVR_SUCCESS ? ran : waited;
}

}  // namespace mvr_ops
