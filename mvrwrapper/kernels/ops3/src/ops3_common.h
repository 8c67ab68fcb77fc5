// Helpers shared by the matrix, detection and recurrent operator files: the
// worker count of a context and one round of caller-owned task records on the
// static pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_thread_pool.h"

namespace ops3 {

inline bool is_f32(const mvr_tensor_desc* d) { return d->data_type == 101u; }

// Threads a kernel may split over: the context's count when it has a pool.
inline int pool_threads(const mvr_kernel_context* ctx) {
  if (ctx == nullptr || ctx->threads < 2 || ctx->static_pool == nullptr) return 1;
  return ctx->threads;
}

// Queues fn(records[i]) for every i < count whose use flag is set, runs the
// batch and waits. Tasks queued before a failing add still run, so the records
// must outlive the wait in every case.
template <class Record>
mvr_status run_records(const mvr_kernel_context* ctx, void (*fn)(void*, int), Record* records,
                       const bool* use, int count) {
  mvr_status status = MVR_SUCCESS;
  for (int t = 0; t < count && status == MVR_SUCCESS; ++t) {
    if (use == nullptr || use[t]) status = smtl_add_task(ctx->static_pool, fn, &records[t]);
  }
  const mvr_status ran = smtl_run(ctx->static_pool);
  const mvr_status waited = smtl_wait(ctx->static_pool);
  if (status != MVR_SUCCESS) return status;
  return ran != MVR_SUCCESS ? ran : waited;
}

// Cuts [0, n) into `parts` consecutive ranges (the first n mod parts one
// longer) and runs body(first, end, part) for each: on the static pool when
// parts >= 2, here otherwise. Records live on this stack until the wait.
template <class Body>
mvr_status run_ranges(const mvr_kernel_context* ctx, int64_t n, int parts, const Body& body) {
  if (parts < 2) {
    body(int64_t{0}, n, 0);
    return MVR_SUCCESS;
  }
  struct Task {
    const Body* body;
    int64_t first, end;
    int part;
    static void run(void* arg, int) {
      const Task* t = static_cast<const Task*>(arg);
      (*t->body)(t->first, t->end, t->part);
    }
  };
  Task tasks[MVR_POOL_MAX_THREADS];
  for (int t = 0; t < parts; ++t) {
    tasks[t].body = &body;
    tasks[t].part = t;
    mvr_split_range(n, parts, t, &tasks[t].first, &tasks[t].end);
  }
  return run_records(ctx, &Task::run, tasks, static_cast<const bool*>(nullptr), parts);
}

}  // namespace ops3
