#include "mvr_moving_avg_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_moving_avg_param_create(mvr_moving_avg_param** out) { return create(out); }
mvr_status mvr_moving_avg_param_destroy(mvr_moving_avg_param* p) { return destroy(p, false); }
mvr_status mvr_moving_avg_param_init(mvr_moving_avg_param* p, float decay) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->decay = decay;
  return MVR_SUCCESS;
}
mvr_status mvr_moving_avg_param_copy(const mvr_moving_avg_param* s, mvr_moving_avg_param* d) { return copy(s, d); }
mvr_status mvr_moving_avg_output_shape(const mvr_moving_avg_param* p, const mvr_tensor_desc* in, size_t* ndims,
                                       size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, in->ndims, in->dims);
  return MVR_SUCCESS;
}
mvr_status mvr_moving_avg_check(const mvr_moving_avg_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(float_set(in) && out->data_type == in->data_type && is4d(in) && is4d(out) && same_dims4(in, out));
}

}  // extern "C"
