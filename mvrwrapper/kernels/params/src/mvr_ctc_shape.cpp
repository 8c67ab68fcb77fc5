#include "mvr_ctc_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_ctc_shape_check(const mvr_tensor_desc* ind, const mvr_tensor_desc* prob, const mvr_tensor_desc* out) {
  if (ind == nullptr || prob == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (ind->ndims != 2 || prob->ndims != 3 || out->ndims != 2) return MVR_INVALID_ARGUMENTS;
  if (ind->dims[0] != out->dims[0] || ind->dims[1] != out->dims[1]) return MVR_INVALID_ARGUMENTS;
  if (prob->dims[1] != ind->dims[0] || prob->dims[2] != ind->dims[1]) return MVR_INVALID_ARGUMENTS;
  return rule(f32_or_111(ind) && prob->data_type == ind->data_type && out->data_type == ind->data_type);
}

}  // extern "C"
