/* CTC decoding check. */
#ifndef MVR_CTC_SHAPE_H
#define MVR_CTC_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

mvr_status mvr_ctc_shape_check(const mvr_tensor_desc* indicator, const mvr_tensor_desc* probabilities,
                               const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
