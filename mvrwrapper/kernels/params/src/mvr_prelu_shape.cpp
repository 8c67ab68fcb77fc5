#include "mvr_prelu_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_prelu_check(const mvr_tensor_desc* in, const mvr_tensor_desc* slope, const mvr_tensor_desc* out) {
  if (in == nullptr || slope == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(out) || !same_dims4(in, out)) return MVR_MISMATCHED_DIMENSIONS;
  return rule(byte_or_float_set(in) && slope->data_type == in->data_type && out->data_type == in->data_type);
}

}  // extern "C"
