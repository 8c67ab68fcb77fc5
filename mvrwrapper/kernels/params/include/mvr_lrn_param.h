/* Local response normalisation parameters and check. */
#ifndef MVR_LRN_PARAM_H
#define MVR_LRN_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* norm_region: 0 across channels, 1 within channel. */
typedef struct mvr_lrn_param {
  /* In the usual LRN scheme this is the window length: 5 across channels spans a channel and two
     neighbours on each side. */
  size_t local_size;
  float alpha;
  float beta;
  float k;
  int32_t norm_region;
} mvr_lrn_param;

mvr_status mvr_lrn_param_create(mvr_lrn_param** out);
mvr_status mvr_lrn_param_destroy(mvr_lrn_param* param);
/* Takes norm_region first although the struct stores it last; mvr_lrn_param_get lists its outputs
   in this same order. */
mvr_status mvr_lrn_param_init(mvr_lrn_param* param, int32_t norm_region, size_t local_size, float alpha, float beta,
                              float k);
mvr_status mvr_lrn_param_get(const mvr_lrn_param* param, int32_t* norm_region, size_t* local_size, float* alpha,
                             float* beta, float* k);
/* Source comes first, the reverse of memcpy, and const guards only the source. */
mvr_status mvr_lrn_param_copy(const mvr_lrn_param* src, mvr_lrn_param* dst);
mvr_status mvr_lrn_check(const mvr_lrn_param* param, const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
