/* Execution settings handed to every kernel: the thread count and, for two or
 * more threads, the two thread pools. Also the rule by which kernels split
 * work over the static pool's workers. */
#ifndef MVR_KERNEL_CONTEXT_H
#define MVR_KERNEL_CONTEXT_H

#include <stdint.h>

#include "mvr_status.h"
#include "mvr_thread_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_kernel_context {
  int32_t threads;         /* at least 1 */
  smtl_pool* static_pool;  /* null unless threads >= 2 */
  dmtl_pool* dynamic_pool; /* null unless threads >= 2 */
} mvr_kernel_context;

/* One-field context of the engine's quantisation simulator. */
typedef struct mvr_sim_context {
  int32_t threads;
} mvr_sim_context;

/* 7 when out is null, threads < 1 or threads > 128 (the pools' capacity);
 * 11 when the record cannot be allocated; a pool's own failure status (11 or
 * 12) when a pool cannot be made, leaving nothing behind; else 0. */
mvr_status mvr_kernel_context_create(mvr_kernel_context** out, int threads);
/* 7 for null; else destroys the static pool, then the dynamic pool, and
 * frees the record. Only when no kernel runs on the context. */
mvr_status mvr_kernel_context_destroy(mvr_kernel_context* context);

/* Holds both pools of the context (see smtl_hold) / ends that hold: for
 * the length of a network's forward, so workers stay awake between layers.
 * 0 without pools; 7 for null, and for a release without a hold. */
mvr_status mvr_kernel_context_hold(const mvr_kernel_context* context);
mvr_status mvr_kernel_context_release(const mvr_kernel_context* context);

mvr_status mvr_sim_context_create(mvr_sim_context** out, int threads);
mvr_status mvr_sim_context_destroy(mvr_sim_context* context);

/* Element operations a part of a split job should hold at least. While a
 * network's forward holds the pools, handing a part to a polling worker and
 * joining it costs about a microsecond, and a split layer's output lies in
 * the workers' caches, where the next layer's parts find it: worker k takes
 * the k-th run of planes in every split layer, so a small layer left to the
 * calling thread reads (and overwrites) what the other cores hold, measured
 * at two to three times its one-thread time on 12 x 12 x 128 maps. Smaller
 * jobs run on the calling thread. A late worker costs little: split kernels
 * let the calling thread take the parts nobody has started. */
#define MVR_MIN_PART_WORK 4096

/* Multiply-adds each thread's share of one fork-join step of a convolution
 * should hold (about 1.5 us of arithmetic, a few times a step's hand-over and
 * join to polling workers): a convolution with less runs on the calling
 * thread alone; above it, timed algorithm choice also races the calling
 * thread alone against the pool. */
#define MVR_MIN_CONV_PART_WORK 16384

/* Parts to cut `units` units of `work_per_unit` element operations each into
 * on this context: at most its thread count and the unit count, each part at
 * least MVR_MIN_PART_WORK, at least 1 (also without a pool or any units). */
int mvr_split_parts(const mvr_kernel_context* context, int64_t units, int64_t work_per_unit);

/* Range [*first, *end) of part `index` when n units are cut into `parts`
 * consecutive ranges, the first n mod parts of them one unit larger. */
void mvr_split_range(int64_t n, int parts, int index, int64_t* first, int64_t* end);

#ifdef __cplusplus
}
#endif

#endif
