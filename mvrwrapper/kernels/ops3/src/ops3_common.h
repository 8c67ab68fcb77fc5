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

}  // namespace ops3
