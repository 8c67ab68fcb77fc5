#include "mvr_correlation_param.h"

#include <cmath>

#include "mvr_correlation_window.h"
#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_correlation_param_create(mvr_correlation_param** out) {
  mvr_correlation_param* p;
  const mvr_status s = create(out, &p);
  if (s == MVR_SUCCESS) *p = {0, 1, 1, 1, 1, 0};
  return s;
}
mvr_status mvr_correlation_param_destroy(mvr_correlation_param* p) { return destroy(p, false); }
mvr_status mvr_correlation_param_init(mvr_correlation_param* p, size_t pad, size_t kernel_size, size_t stride_1,
                                      size_t stride_2, size_t max_displacement, int32_t type) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {pad, kernel_size, stride_1, stride_2, max_displacement, type};
  return MVR_SUCCESS;
}
mvr_status mvr_correlation_param_get(const mvr_correlation_param* p, size_t* pad, size_t* kernel_size,
                                     size_t* stride_1, size_t* stride_2, size_t* max_displacement, int32_t* type) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put_window(p, pad, kernel_size, stride_1, stride_2, max_displacement);
  put(type, p->correlation_type);
  return MVR_SUCCESS;
}
mvr_status mvr_correlation_param_copy(const mvr_correlation_param* s, mvr_correlation_param* d) { return copy(s, d); }
mvr_status mvr_correlation_output_shape(const mvr_correlation_param* p, const mvr_tensor_desc* in, size_t* ndims,
                                        size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->stride_1 == 0 || p->stride_2 == 0) return MVR_INVALID_ARGUMENTS;  // no extent without a step
  const int64_t border = 2 * static_cast<int64_t>(p->max_displacement) + 2 * ((static_cast<int64_t>(p->kernel_size) - 1) / 2);
  const float s1 = static_cast<float>(p->stride_1);
  const int64_t pad2 = 2 * static_cast<int64_t>(p->pad);
  const int64_t w = static_cast<int64_t>(std::ceil(static_cast<float>(static_cast<int64_t>(in->dims[0]) + pad2 - border) / s1));
  const int64_t h = static_cast<int64_t>(std::ceil(static_cast<float>(static_cast<int64_t>(in->dims[1]) + pad2 - border) / s1));
  if (w <= 0 || h <= 0) return MVR_INVALID_ARGUMENTS;
  const size_t side = 2 * (p->max_displacement / p->stride_2) + 1;
  const size_t out[4] = {static_cast<size_t>(w), static_cast<size_t>(h), side * side, in->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_correlation_check(const mvr_correlation_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!known_correlation_type(p)) return MVR_INVALID_ARGUMENTS;
  if (!float_set(in) || out->data_type != in->data_type || !is4d(in) || !is4d(out) || in->dims[3] != out->dims[3])
    return MVR_INVALID_ARGUMENTS;
  if (!window_walkable(p)) return MVR_INVALID_ARGUMENTS;
  return rule(out->dims[0] != 0 && out->dims[1] != 0);
}

}  // extern "C"
