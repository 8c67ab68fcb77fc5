#include "mvr_reduce_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_reduce_output_shape(size_t axis, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  if (axis > 3 || !is4d(in) || in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  size_t out[4] = {in->dims[0], in->dims[1], in->dims[2], in->dims[3]};
  out[axis] = 1;
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

mvr_status mvr_reduce_check(size_t axis, int32_t mode, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(axis <= 3 && mode == 0 && is4d(in) && is4d(out) && in->data_type == MVR_FLOAT32);
}

}  // extern "C"
