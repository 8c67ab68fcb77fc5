#include "mvr_log_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_log_param_create(mvr_log_param** out) { return create(out); }
mvr_status mvr_log_param_destroy(mvr_log_param* p) { return destroy(p, false); }
mvr_status mvr_log_param_init(mvr_log_param* p, float base, float scale, float shift) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {base, scale, shift};
  return MVR_SUCCESS;
}
mvr_status mvr_log_param_get(const mvr_log_param* p, float* base, float* scale, float* shift) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(base, p->base);
  put(scale, p->scale);
  put(shift, p->shift);
  return MVR_SUCCESS;
}
mvr_status mvr_log_param_copy(const mvr_log_param* s, mvr_log_param* d) { return copy(s, d); }
mvr_status mvr_log_check(const mvr_log_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(same_shape(in, out));
}

}  // extern "C"
