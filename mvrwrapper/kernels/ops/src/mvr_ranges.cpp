/*
 * Checks a C callback and its counts, then lets run_split call it on ranges of the units; zero
 * units succeed without a call.
 */
#include "mvr_op_ranges.h"
#include "mvr_op_split.h"

extern "C" mvr_status mvr_run_ranges(const mvr_kernel_context* context, int64_t units,
                                     int64_t work_per_unit, mvr_range_fn body, void* argument) {
  if (context == nullptr || body == nullptr || units < 0 || work_per_unit < 0)
    return MVR_INVALID_ARGUMENTS;
  if (units == 0) return MVR_SUCCESS;
  return mvr_ops::run_split(
      context, units, [=](int64_t first, int64_t end) { body(argument, first, end); },
      work_per_unit);
}
