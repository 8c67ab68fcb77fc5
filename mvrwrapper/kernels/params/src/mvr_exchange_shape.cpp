#include "mvr_exchange_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_exchange_output_shape(const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  size_t out[MVR_MAX_DIMS];
  for (size_t i = 0; i < in->ndims && i < MVR_MAX_DIMS; ++i) out[i] = in->dims[i];
  out[0] = in->dims[1];
  out[1] = in->dims[2];
  out[2] = in->dims[3];
  out[3] = in->dims[0];
  write_shape(ndims, dims, in->ndims, out);
  return MVR_SUCCESS;
}

mvr_status mvr_exchange_check(const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!float_set(in) || out->data_type != in->data_type) return MVR_INVALID_ARGUMENTS;
  return rule(in->dims[0] == out->dims[3] && in->dims[1] == out->dims[0] && in->dims[2] == out->dims[1] &&
              in->dims[3] == out->dims[2]);
}

}  // extern "C"
