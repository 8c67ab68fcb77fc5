/* PriorBox parameters (with their owned ratio and variance lists), output shape and check. */
#ifndef MVR_PRIOR_BOX_PARAM_H
#define MVR_PRIOR_BOX_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_prior_box_param {
  float min_size;
  float max_size;
  float* aspect_ratios;       /* 1.0, then each ratio (and its reciprocal with flip) */
  size_t num_aspect_ratios;
  size_t num_priors;
  float* variances;           /* 1 or 4 values */
  size_t num_variances;
  uint8_t clip;
  uint8_t flip;
} mvr_prior_box_param;

mvr_status mvr_prior_box_param_create(mvr_prior_box_param** out);
/* Frees both lists; null allowed. */
mvr_status mvr_prior_box_param_destroy(mvr_prior_box_param* param);
/* 7 for a ratio within 1e-6 of an earlier list entry, a variance count of 2,
 * 3 or above 4, or a negative variance; 11 without memory. A second init
 * replaces (and frees) the lists of the first. */
mvr_status mvr_prior_box_param_init(mvr_prior_box_param* param, const float* ratios, size_t ratio_count,
                                    const float* variances, size_t variance_count, uint8_t flip, uint8_t clip,
                                    float min_size, float max_size);
/* Writes the configured ratios (without the leading 1 and the reciprocals)
 * and the variances; 7 when ratios_out is given without ratio_count. */
mvr_status mvr_prior_box_param_get(const mvr_prior_box_param* param, float* min_size, float* max_size,
                                   float* ratios_out, size_t* ratio_count, float* variances_out,
                                   size_t* variance_count, uint8_t* flip, uint8_t* clip);
/* 11 when a list cannot be reallocated. */
mvr_status mvr_prior_box_param_copy(const mvr_prior_box_param* src, mvr_prior_box_param* dst);
/* (feature W * feature H * num_priors * 4, 2, 1); feature_dims innermost first. */
mvr_status mvr_prior_box_output_shape(const mvr_prior_box_param* param, const size_t* feature_dims,
                                      const mvr_tensor_desc* image, size_t* ndims, size_t* dims);
mvr_status mvr_prior_box_shape_check(const mvr_prior_box_param* param, const mvr_tensor_desc* feature,
                                     const mvr_tensor_desc* image, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
