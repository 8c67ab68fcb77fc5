/*
 * Builds and tears down the context that carries a kernel's threads, and works out how work is cut
 * among them. With one thread there are no pools, and the hold, release and splitting code accept
 * that state. With two or more, the dynamic pool runs on the static pool's threads, so the static
 * pool is created first and destroyed last. mvr_split_parts picks a part count and mvr_split_range
 * turns it into bounds for each part.
 */
#include "mvr_kernel_context.h"

#include <stdlib.h>

mvr_status mvr_kernel_context_create(mvr_kernel_context** out, int threads) {
  if (out == NULL || threads < 1 || threads > MVR_POOL_MAX_THREADS) return MVR_INVALID_ARGUMENTS;
  /* Zeroed memory leaves both pool pointers null, the state the other functions test for when
     threads is 1. */
  mvr_kernel_context* context = (mvr_kernel_context*)calloc(1, sizeof(mvr_kernel_context));
  if (context == NULL) return MVR_FAILED_ALLOCATION;
  context->threads = threads;
  if (threads >= 2) {
    mvr_status status = smtl_init(&context->static_pool, threads);
    if (status != MVR_SUCCESS) {
      free(context);
      return status;
    }
    /* The dynamic pool borrows the static pool's threads (dmtl_init_on):
     * a second set would poll between layers beside the first. */
    status = dmtl_init_on(&context->dynamic_pool, context->static_pool);
    if (status != MVR_SUCCESS) {
      smtl_destroy(context->static_pool);
      free(context);
      return status;
    }
  }
  *out = context;
  return MVR_SUCCESS;
}

mvr_status mvr_kernel_context_destroy(mvr_kernel_context* context) {
  if (context == NULL) return MVR_INVALID_ARGUMENTS;
  mvr_status status = MVR_SUCCESS;
  /* The dynamic pool first: it runs on the static pool's threads. */
  if (context->dynamic_pool != NULL) status = dmtl_destroy(context->dynamic_pool);
  if (context->static_pool != NULL) {
    mvr_status s = smtl_destroy(context->static_pool);
    /* The first failure is the one reported, but both pools are still destroyed and the context is
       freed either way. */
    if (status == MVR_SUCCESS) status = s;
  }
  free(context);
  return status;
}

mvr_status mvr_kernel_context_hold(const mvr_kernel_context* context) {
  if (context == NULL) return MVR_INVALID_ARGUMENTS;
  if (context->static_pool == NULL || context->dynamic_pool == NULL) return MVR_SUCCESS;
  const mvr_status status = smtl_hold(context->static_pool);
  return status != MVR_SUCCESS ? status : dmtl_hold(context->dynamic_pool);
}

mvr_status mvr_kernel_context_release(const mvr_kernel_context* context) {
  if (context == NULL) return MVR_INVALID_ARGUMENTS;
  if (context->static_pool == NULL || context->dynamic_pool == NULL) return MVR_SUCCESS;
  const mvr_status status = smtl_release(context->static_pool);
  /* The dynamic pool's hold is ended even if the static pool reported an error, and the earlier
     error wins. */
  const mvr_status other = dmtl_release(context->dynamic_pool);
  return status != MVR_SUCCESS ? status : other;
}

mvr_status mvr_sim_context_create(mvr_sim_context** out, int threads) {
  if (out == NULL) return MVR_INVALID_ARGUMENTS;
  mvr_sim_context* context = (mvr_sim_context*)malloc(sizeof(mvr_sim_context));
  if (context == NULL) return MVR_FAILED_ALLOCATION;
  context->threads = threads;
  *out = context;
  return MVR_SUCCESS;
}

mvr_status mvr_sim_context_destroy(mvr_sim_context* context) {
  if (context == NULL) return MVR_INVALID_ARGUMENTS;
  free(context);
  return MVR_SUCCESS;
}

void mvr_split_range(int64_t n, int parts, int index, int64_t* first, int64_t* end) {
  const int64_t base = n / parts;
  const int64_t extra = n % parts;
  /* The first extra parts take one more unit each: n = 10 in 4 parts gives 0..3, 3..6, 6..8 and
     8..10, end exclusive. parts must not be 0. */
  const int64_t start = index * base + (index < extra ? index : extra);
  *first = start;
  *end = start + base + (index < extra ? 1 : 0);
}

int mvr_split_parts(const mvr_kernel_context* context, int64_t units, int64_t work_per_unit) {
  if (context == NULL || context->threads < 2 || context->static_pool == NULL || units < 2)
    return 1;
  if (work_per_unit < 1) work_per_unit = 1;
  /* Units per part, so that units * work_per_unit is never formed (it may
   * not fit in 64 bits). */
  const int64_t per_part_units = work_per_unit >= MVR_MIN_PART_WORK
                                     ? 1
                                     : (MVR_MIN_PART_WORK + work_per_unit - 1) / work_per_unit;
  /* Rounding units per part up and the part count down leaves each part at least MVR_MIN_PART_WORK
     of work, unless just one part remains. */
  int64_t parts = units / per_part_units;
  if (parts > context->threads) parts = context->threads;
  if (parts > units) parts = units;
  return parts < 1 ? 1 : (int)parts;
}
