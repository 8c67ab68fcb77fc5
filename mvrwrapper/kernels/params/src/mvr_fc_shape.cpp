#include "mvr_fc_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_fc_check(const mvr_tensor_desc* in, const mvr_tensor_desc* w, const mvr_tensor_desc* out) {
  if (in == nullptr || w == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->ndims != 2 || w->ndims != 2 || out->ndims != 2) return MVR_INVALID_ARGUMENTS;
  if (w->data_type != in->data_type || out->data_type != in->data_type) return MVR_INVALID_ARGUMENTS;
  return rule(in->dims[1] == out->dims[1] && in->dims[0] == w->dims[0] && w->dims[1] == out->dims[0]);
}

}  // extern "C"
