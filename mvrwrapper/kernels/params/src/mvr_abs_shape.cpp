/*
 * Refuses null descriptors, then accepts an input and output pair only if same_shape holds.
 */
#include "mvr_abs_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_abs_check(const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(same_shape(in, out));
}

}  // extern "C"
