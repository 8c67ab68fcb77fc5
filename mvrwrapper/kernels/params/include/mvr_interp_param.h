/* Interp parameters, output shape and check. */
#ifndef MVR_INTERP_PARAM_H
#define MVR_INTERP_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* interp_type: 0 explicit width and height, 1 zoom by zoom_factor, 2 shrink
 * by shrink_factor. */
typedef struct mvr_interp_param {
  size_t zoom_factor;
  size_t shrink_factor;
  size_t width;
  size_t height;
  size_t pad_beg;
  size_t pad_end;
  uint8_t align_corners;
  int32_t interp_type;
} mvr_interp_param;

mvr_status mvr_interp_param_create(mvr_interp_param** out);
mvr_status mvr_interp_param_destroy(mvr_interp_param* param); /* null allowed */
/* 7 for non-zero pads, a type above 2 or a zero size that the type uses. */
mvr_status mvr_interp_param_init(mvr_interp_param* param, int32_t interp_type, size_t zoom_factor,
                                 size_t shrink_factor, size_t width, size_t height, size_t pad_beg,
                                 size_t pad_end, uint8_t align_corners);
/* All out pointers required. */
mvr_status mvr_interp_param_get(const mvr_interp_param* param, int32_t* interp_type, size_t* zoom_factor,
                                size_t* shrink_factor, size_t* width, size_t* height, size_t* pad_beg,
                                size_t* pad_end, uint8_t* align_corners);
mvr_status mvr_interp_param_copy(const mvr_interp_param* src, mvr_interp_param* dst);
mvr_status mvr_interp_output_shape(const mvr_interp_param* param, const mvr_tensor_desc* input, size_t* ndims,
                                   size_t* dims);
mvr_status mvr_interp_check(const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
