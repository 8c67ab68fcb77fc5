/* The hold count both thread pools keep (see smtl_hold): how many holds
 * are not yet ended. */
#ifndef MVR_POOL_HOLDS_H
#define MVR_POOL_HOLDS_H

#include <stdatomic.h>

#include "mvr_status.h"

static inline mvr_status mvr_pool_holds_add(atomic_int* holds) {
  atomic_fetch_add_explicit(holds, 1, memory_order_relaxed);
  return MVR_SUCCESS;
}

/* Ends one hold; 7 when there is none, so the count never goes below 0. */
static inline mvr_status mvr_pool_holds_end(atomic_int* holds) {
  int held = atomic_load_explicit(holds, memory_order_relaxed);
  do {
    if (held == 0) return MVR_INVALID_ARGUMENTS;
  } while (!atomic_compare_exchange_weak_explicit(holds, &held, held - 1, memory_order_relaxed,
                                                  memory_order_relaxed));
  return MVR_SUCCESS;
}

#endif
