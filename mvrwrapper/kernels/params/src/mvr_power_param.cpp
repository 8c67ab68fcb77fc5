#include "mvr_power_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_power_param_create(mvr_power_param** out) { return create(out); }
mvr_status mvr_power_param_destroy(mvr_power_param* p) { return destroy(p, false); }
mvr_status mvr_power_param_init(mvr_power_param* p, float power, float scale, float shift) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {power, scale, shift};
  return MVR_SUCCESS;
}
mvr_status mvr_power_param_get(const mvr_power_param* p, float* power, float* scale, float* shift) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(power, p->power);
  put(scale, p->scale);
  put(shift, p->shift);
  return MVR_SUCCESS;
}
mvr_status mvr_power_param_copy(const mvr_power_param* s, mvr_power_param* d) { return copy(s, d); }
mvr_status mvr_power_check(const mvr_power_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return same_planes(in, out);
}

}  // extern "C"
