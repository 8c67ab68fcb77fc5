/*
 * Validates a softmax call: both flags must be 0 or 1, the input type must be accepted, and the
 * output must agree with the input in type and shape.
 */
#include "mvr_softmax_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_softmax_check(int32_t subtract, int32_t axis_kind, const mvr_tensor_desc* in,
                             const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if ((subtract != 0 && subtract != 1) || (axis_kind != 0 && axis_kind != 1)) return MVR_INVALID_ARGUMENTS;
  return rule(byte_or_float_set(in) && in->data_type == out->data_type && in->ndims == out->ndims &&
              same_dims4(in, out));
}

}  // extern "C"
