/* Work of the caller's own, outside the network's layers (a tracker's patch
 * preparation), split over a context's worker threads as the element
 * kernels split theirs. */
#ifndef MVR_OP_RANGES_H
#define MVR_OP_RANGES_H

#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Range [first, end) of the units for one call. Calls run side by side and
 * must not write the same memory. */
typedef void (*mvr_range_fn)(void* argument, int64_t first, int64_t end);

/* Calls `body` over ranges that together cover [0, units) once: on the
 * context's static pool when it has one and each of its parts holds
 * MVR_MIN_PART_WORK element operations (`work_per_unit` a unit), else once
 * over the whole on the calling thread. The calling thread takes part. 7 for
 * a null context or body, or units or work_per_unit below 0; else the pool's
 * status. */
mvr_status mvr_run_ranges(const mvr_kernel_context* context, int64_t units, int64_t work_per_unit,
                          mvr_range_fn body, void* argument);

#ifdef __cplusplus
}
#endif

#endif
