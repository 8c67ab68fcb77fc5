/* Log parameters and check. */
#ifndef MVR_LOG_PARAM_H
#define MVR_LOG_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* y = log_base(shift + scale * x); natural logarithm when base <= 0. */
typedef struct mvr_log_param {
  float base, scale, shift;
} mvr_log_param;

mvr_status mvr_log_param_create(mvr_log_param** out);
mvr_status mvr_log_param_destroy(mvr_log_param* param);
mvr_status mvr_log_param_init(mvr_log_param* param, float base, float scale, float shift);
mvr_status mvr_log_param_get(const mvr_log_param* param, float* base, float* scale, float* shift);
mvr_status mvr_log_param_copy(const mvr_log_param* src, mvr_log_param* dst);
/* Equal data types, dims counts, element counts and dims. */
mvr_status mvr_log_check(const mvr_log_param* param, const mvr_tensor_desc* input,
                         const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
