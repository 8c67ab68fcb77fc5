#include "mvr_correlation1d_param.h"

#include <cmath>

#include "mvr_correlation_window.h"
#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_correlation1d_param_create(mvr_correlation1d_param** out) {
  mvr_correlation1d_param* p;
  const mvr_status s = create(out, &p);
  if (s == MVR_SUCCESS) {
    p->pad = 0;
    p->stride_1 = 1;
    p->stride_2 = 1;
    p->max_displacement = 1;
    p->pad_shift = 0;
    p->correlation_type = 0;
  }
  return s;
}
mvr_status mvr_correlation1d_param_destroy(mvr_correlation1d_param* p) { return destroy(p, false); }
mvr_status mvr_correlation1d_param_init(mvr_correlation1d_param* p, size_t pad, size_t kernel_size, size_t stride_1,
                                        size_t stride_2, size_t max_displacement, int32_t single_direction,
                                        int32_t pad_shift, uint8_t mvn, int32_t type) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {pad, kernel_size, stride_1, stride_2, max_displacement, pad_shift, single_direction, mvn, type};
  return MVR_SUCCESS;
}
mvr_status mvr_correlation1d_param_get(const mvr_correlation1d_param* p, size_t* pad, size_t* kernel_size,
                                       size_t* stride_1, size_t* stride_2, size_t* max_displacement,
                                       int32_t* single_direction, int32_t* pad_shift, uint8_t* mvn, int32_t* type) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put_window(p, pad, kernel_size, stride_1, stride_2, max_displacement);
  put(single_direction, p->single_direction);
  put(pad_shift, p->pad_shift);
  put(mvn, p->mvn);
  put(type, p->correlation_type);
  return MVR_SUCCESS;
}
mvr_status mvr_correlation1d_param_copy(const mvr_correlation1d_param* s, mvr_correlation1d_param* d) { return copy(s, d); }
mvr_status mvr_correlation1d_output_shape(const mvr_correlation1d_param* p, const mvr_tensor_desc* in, size_t* ndims,
                                          size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->stride_1 == 0 || p->stride_2 == 0) return MVR_INVALID_ARGUMENTS;  // no extent without a step
  const float s1 = static_cast<float>(p->stride_1);
  const int64_t reach = 2 * (static_cast<int64_t>(p->max_displacement) + (static_cast<int64_t>(p->kernel_size) - 1) / 2);
  const int64_t w = static_cast<int64_t>(std::ceil(
      static_cast<float>(static_cast<int64_t>(in->dims[0]) + 2 * static_cast<int64_t>(p->pad) - reach) / s1));
  const int64_t h = static_cast<int64_t>(std::ceil(static_cast<float>(in->dims[1]) / s1));
  if (w <= 0 || h <= 0) return MVR_INVALID_ARGUMENTS;
  const size_t steps = p->max_displacement / p->stride_2;
  const size_t c = p->single_direction != 0 ? steps + 1 : 2 * steps + 1;
  const size_t out[4] = {static_cast<size_t>(w), static_cast<size_t>(h), c, in->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_correlation1d_check(const mvr_correlation1d_param* p, const mvr_tensor_desc* in,
                                   const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!known_correlation_type(p)) return MVR_INVALID_ARGUMENTS;
  if (!byte_or_float_set(in) || out->data_type != in->data_type || !is4d(in) || !is4d(out) ||
      in->dims[3] != out->dims[3])
    return MVR_INVALID_ARGUMENTS;
  if (!window_walkable(p)) return MVR_INVALID_ARGUMENTS;
  if (out->dims[0] == 0 || out->dims[1] == 0) return MVR_INVALID_ARGUMENTS;
  return rule(p->single_direction >= -1 && p->single_direction <= 1);
}
mvr_status mvr_correlation1d_fixed_count(const void*, size_t* out) {
  if (out == nullptr) return MVR_INVALID_ARGUMENTS;
  *out = 3;
  return MVR_SUCCESS;
}

}  // extern "C"
