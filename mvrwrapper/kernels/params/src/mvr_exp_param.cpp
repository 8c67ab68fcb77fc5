#include "mvr_exp_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_exp_param_create(mvr_exp_param** out) { return create(out); }
mvr_status mvr_exp_param_destroy(mvr_exp_param* p) { return destroy(p, false); }
mvr_status mvr_exp_param_init(mvr_exp_param* p, float scale, float shift) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {scale, shift};
  return MVR_SUCCESS;
}
mvr_status mvr_exp_param_get(const mvr_exp_param* p, float* scale, float* shift) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(scale, p->scale);
  put(shift, p->shift);
  return MVR_SUCCESS;
}
mvr_status mvr_exp_param_copy(const mvr_exp_param* s, mvr_exp_param* d) { return copy(s, d); }
mvr_status mvr_exp_check(const mvr_exp_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return same_planes(in, out);
}

}  // extern "C"
