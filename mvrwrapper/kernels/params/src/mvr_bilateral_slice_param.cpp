#include "mvr_bilateral_slice_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_bilateral_slice_param_create(mvr_bilateral_slice_param** out) {
  mvr_bilateral_slice_param* p;
  const mvr_status s = create(out, &p);
  if (s == MVR_SUCCESS) *p = {1, -1, -1.0f, -1.0f, 0, 0, 0, 0};
  return s;
}
mvr_status mvr_bilateral_slice_param_destroy(mvr_bilateral_slice_param* p) { return destroy(p, false); }
mvr_status mvr_bilateral_slice_param_copy(const mvr_bilateral_slice_param* s, mvr_bilateral_slice_param* d) {
  return copy(s, d);
}
mvr_status mvr_bilateral_slice_param_set(mvr_bilateral_slice_param* p, const mvr_tensor_desc* image, size_t count,
                                         uint8_t has_offset) {
  if (p == nullptr || image == nullptr) return MVR_INVALID_ARGUMENTS;
  p->coeff_count = has_offset ? count : count - image->dims[2];
  p->has_offset = has_offset;
  return MVR_SUCCESS;
}
mvr_status mvr_bilateral_slice_param_init_full(mvr_bilateral_slice_param* p, size_t coeff_count, int32_t int_value,
                                               size_t size_a, size_t size_b, size_t size_c, float float_a,
                                               float float_b) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->coeff_count = coeff_count;
  p->bs_int_value = int_value;
  p->bs_size_a = size_a;
  p->bs_size_b = size_b;
  p->bs_size_c = size_c;
  p->bs_float_a = float_a;
  p->bs_float_b = float_b;
  return MVR_SUCCESS;
}
mvr_status mvr_bilateral_slice_output_shape(const mvr_bilateral_slice_param* p, const mvr_tensor_desc* guide,
                                            const mvr_tensor_desc* image, size_t* ndims, size_t* dims) {
  if (p == nullptr || guide == nullptr || image == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {guide->dims[0], guide->dims[1], image->dims[2], guide->dims[3]};
  write_shape(ndims, dims, guide->ndims, out);
  return MVR_SUCCESS;
}
mvr_status mvr_bilateral_slice_output_shape_full(const mvr_bilateral_slice_param* p, const mvr_tensor_desc* guide,
                                                 size_t* ndims, size_t* dims) {
  if (p == nullptr || guide == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {guide->dims[0], guide->dims[1], p->coeff_count, guide->dims[3]};
  write_shape(ndims, dims, guide->ndims, out);
  return MVR_SUCCESS;
}
mvr_status mvr_bilateral_slice_check(const mvr_bilateral_slice_param* p, const mvr_tensor_desc* guide,
                                     const mvr_tensor_desc* grid, const mvr_tensor_desc* image,
                                     const mvr_tensor_desc* out) {
  if (p == nullptr || guide == nullptr || grid == nullptr || image == nullptr || out == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!float_set(out) && out->data_type != guide->data_type) return MVR_INVALID_ARGUMENTS;
  if (grid->data_type != out->data_type || image->data_type != out->data_type) return MVR_INVALID_ARGUMENTS;
  if (guide->dims[0] != out->dims[0] || guide->dims[1] != out->dims[1] || image->dims[0] != out->dims[0] ||
      image->dims[1] != out->dims[1])
    return MVR_INVALID_ARGUMENTS;
  if (image->dims[2] != out->dims[2] || guide->dims[3] != out->dims[3]) return MVR_INVALID_ARGUMENTS;
  if (!is4d(guide) || !is4d(grid) || !is4d(image) || !is4d(out)) return MVR_INVALID_ARGUMENTS;
  // The slice reads one guide plane per pixel: a guide of no channels has none.
  if (guide->dims[2] < 1) return MVR_INVALID_ARGUMENTS;
  if (p->coeff_count == 0 || grid->dims[2] % p->coeff_count != 0) return MVR_INVALID_ARGUMENTS;
  const size_t c = image->dims[2];
  return rule(p->coeff_count == (p->has_offset ? c * (c + 1) : c * c));
}
mvr_status mvr_bilateral_slice_check_full(const mvr_bilateral_slice_param* p, const mvr_tensor_desc* guide,
                                          const mvr_tensor_desc* grid, const mvr_tensor_desc* out) {
  if (p == nullptr || guide == nullptr || grid == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!float_set(grid) || guide->data_type != grid->data_type || out->data_type != grid->data_type)
    return MVR_INVALID_ARGUMENTS;
  if (guide->dims[0] != out->dims[0] || guide->dims[1] != out->dims[1] || guide->dims[3] != out->dims[3])
    return MVR_INVALID_ARGUMENTS;
  if (out->dims[2] != p->coeff_count || p->coeff_count == 0 || grid->dims[2] % p->coeff_count != 0)
    return MVR_INVALID_ARGUMENTS;
  if (guide->dims[2] < 1) return MVR_INVALID_ARGUMENTS;  // no guide plane to read
  return rule(is4d(guide) && is4d(grid) && is4d(out));
}

}  // extern "C"
