#include "mvr_bn_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_bn_param_create(mvr_bn_param** out) { return create(out); }
mvr_status mvr_bn_param_destroy(mvr_bn_param* p) { return destroy(p, false); }
mvr_status mvr_bn_param_init(mvr_bn_param* p, uint8_t moving_average, uint8_t bn_flag, float var_eps, float decay) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->var_eps = var_eps;
  p->moving_average = moving_average;
  p->decay = decay;
  p->bn_flag = bn_flag;
  return MVR_SUCCESS;
}
mvr_status mvr_bn_param_get(const mvr_bn_param* p, float* var_eps, float* decay, uint8_t* moving_average,
                            uint8_t* bn_flag) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(var_eps, p->var_eps);
  put(decay, p->decay);
  put(moving_average, p->moving_average);
  put(bn_flag, p->bn_flag);
  return MVR_SUCCESS;
}
mvr_status mvr_bn_param_copy(const mvr_bn_param* s, mvr_bn_param* d) { return copy(s, d); }
mvr_status mvr_bn_check(const mvr_bn_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* scale,
                        const mvr_tensor_desc* bias, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || scale == nullptr || bias == nullptr || out == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const uint32_t t = in->data_type;
  if (scale->data_type != t || bias->data_type != t || out->data_type != t) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(out) || !same_dims4(in, out)) return MVR_INVALID_ARGUMENTS;
  return rule(scale->count == in->dims[2] && bias->count == in->dims[2]);
}
mvr_status mvr_bn_check_with_extra(const mvr_bn_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* scale,
                                   const mvr_tensor_desc* bias, const mvr_tensor_desc* extra,
                                   const mvr_tensor_desc* out) {
  if (extra == nullptr) return MVR_INVALID_ARGUMENTS;
  const mvr_status s = mvr_bn_check(p, in, scale, bias, out);
  if (s != MVR_SUCCESS) return s;
  return rule(extra->count == 3 * in->dims[2]);
}

}  // extern "C"
