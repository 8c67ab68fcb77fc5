/*
 * Stores the batch normalisation settings and checks that the five tensors of one call fit
 * together. The check uses the input as its reference: its type, channel count and dims decide
 * what the others must be. It needs the parameter object to be non-null but reads none of its
 * fields.
 */
#include "mvr_batchnorm_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_batchnorm_param_create(mvr_batchnorm_param** out) { return create(out); }
mvr_status mvr_batchnorm_param_destroy(mvr_batchnorm_param* p) { return destroy(p, false); }
// The flag comes first here but last in mvr_batchnorm_param_get.
mvr_status mvr_batchnorm_param_init(mvr_batchnorm_param* p, uint8_t use_global_stats, float eps, float fraction) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->eps = eps;
  p->moving_average_fraction = fraction;
  p->use_global_stats = use_global_stats;
  return MVR_SUCCESS;
}
mvr_status mvr_batchnorm_param_get(const mvr_batchnorm_param* p, float* eps, float* fraction, uint8_t* use_global_stats) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(eps, p->eps);
  put(fraction, p->moving_average_fraction);
  put(use_global_stats, p->use_global_stats);
  return MVR_SUCCESS;
}
mvr_status mvr_batchnorm_param_copy(const mvr_batchnorm_param* s, mvr_batchnorm_param* d) { return copy(s, d); }
mvr_status mvr_batchnorm_check(const mvr_batchnorm_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* mean,
                               const mvr_tensor_desc* var, const mvr_tensor_desc* factor, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || mean == nullptr || var == nullptr || factor == nullptr || out == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const uint32_t t = in->data_type;
  if (!float_set(in) || mean->data_type != t || var->data_type != t || factor->data_type != t || out->data_type != t)
    return MVR_INVALID_ARGUMENTS;
  // Ranks are settled before dims[2] is used as the channel count below.
  if (!is4d(in) || !is4d(out) || mean->ndims != 1 || var->ndims != 1 || factor->ndims != 1)
    return MVR_INVALID_ARGUMENTS;
  // One mean and one variance per channel, and a single factor: an input of (56, 56, 64, 8) needs
  // counts of 64, 64 and 1.
  if (mean->count != in->dims[2] || var->count != in->dims[2] || factor->count != 1) return MVR_INVALID_ARGUMENTS;
  return rule(same_dims4(in, out));
}

}  // extern "C"
