#include "mvr_normalize_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_normalize_param_create(mvr_normalize_param** out) {
  mvr_normalize_param* p;
  const mvr_status s = create(out, &p);
  if (s == MVR_SUCCESS) *p = {1.0f, 2};
  return s;
}
mvr_status mvr_normalize_param_destroy(mvr_normalize_param* p) { return destroy(p, false); }
mvr_status mvr_normalize_param_init(mvr_normalize_param* p, int32_t mode, float coeff) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {coeff, mode};
  return MVR_SUCCESS;
}
mvr_status mvr_normalize_param_get(const mvr_normalize_param* p, float* coeff, int32_t* mode) {
  if (p == nullptr || coeff == nullptr || mode == nullptr) return MVR_INVALID_ARGUMENTS;
  *coeff = p->coeff;
  *mode = p->norm_mode;
  return MVR_SUCCESS;
}
mvr_status mvr_normalize_param_copy(const mvr_normalize_param* s, mvr_normalize_param* d) { return copy(s, d); }
mvr_status mvr_normalize_output_shape(const mvr_normalize_param* p, const mvr_tensor_desc* in, size_t* ndims,
                                      size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, in->ndims, in->dims);
  return MVR_SUCCESS;
}
mvr_status mvr_normalize_shape_check(const mvr_normalize_param* p, const mvr_tensor_desc* in,
                                     const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(float_set(in) && out->data_type == in->data_type && is4d(in) && is4d(out) && same_dims4(in, out));
}

}  // extern "C"
