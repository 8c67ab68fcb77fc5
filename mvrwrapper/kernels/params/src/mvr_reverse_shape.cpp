#include "mvr_reverse_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_reverse_check(const mvr_tensor_desc* ind, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (ind == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!is4d(ind) || !is4d(in) || !is4d(out)) return MVR_MISMATCHED_DIMENSIONS;
  if (!f32_or_111(ind) || !f32_or_111(in)) return MVR_INVALID_ARGUMENTS;
  if (ind->dims[2] != in->dims[2] || ind->dims[3] != in->dims[3] || ind->dims[2] != out->dims[2] ||
      ind->dims[3] != out->dims[3])
    return MVR_INVALID_ARGUMENTS;
  return rule(in->dims[0] == out->dims[0] && in->dims[1] == out->dims[1]);
}

}  // extern "C"
