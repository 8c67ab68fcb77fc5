#include "mvr_nn_upsample_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_nn_upsample_output_shape(const mvr_tensor_desc* in, size_t scale, size_t* ndims, size_t* dims) {
  if (in == nullptr || ndims == nullptr) return MVR_INVALID_ARGUMENTS;
  *ndims = 4;
  if (dims == nullptr || !is4d(in)) return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {scale * in->dims[0], scale * in->dims[1], in->dims[2], in->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

mvr_status mvr_nn_upsample_check(const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(in->data_type == out->data_type && in->ndims == out->ndims && in->dims[2] == out->dims[2] &&
              in->dims[3] == out->dims[3]);
}

}  // extern "C"
