#include "mvr_clip_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_clip_output_shape(const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (in == nullptr) return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, in->ndims, in->dims);
  return MVR_SUCCESS;
}

mvr_status mvr_clip_check(const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(float_set(in) && out->data_type == in->data_type && is4d(in) && is4d(out) && same_dims4(in, out));
}

}  // extern "C"
