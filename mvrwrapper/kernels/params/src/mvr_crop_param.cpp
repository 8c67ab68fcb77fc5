#include "mvr_crop_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_crop_param_create(mvr_crop_param** out) { return create(out); }
mvr_status mvr_crop_param_destroy(mvr_crop_param* p) { return destroy(p, false); }
mvr_status mvr_crop_param_init(mvr_crop_param* p, int32_t type, size_t crop_w, size_t crop_h) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  if (type == 1) return MVR_NOT_SUPPORTED;
  p->crop_type = type;
  p->crop_w = crop_w;
  p->crop_h = crop_h;
  return MVR_SUCCESS;
}
mvr_status mvr_crop_param_get(const mvr_crop_param* p, int32_t* type, size_t* crop_w, size_t* crop_h) {
  if (p == nullptr || type == nullptr || crop_w == nullptr || crop_h == nullptr) return MVR_INVALID_ARGUMENTS;
  *type = p->crop_type;
  *crop_w = p->crop_w;
  *crop_h = p->crop_h;
  return MVR_SUCCESS;
}
mvr_status mvr_crop_param_copy(const mvr_crop_param* s, mvr_crop_param* d) { return copy(s, d); }
mvr_status mvr_crop_output_shape(const mvr_crop_param* p, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->crop_type == 1) return MVR_NOT_SUPPORTED;
  if (p->crop_w > in->dims[0] || p->crop_h > in->dims[1]) return MVR_INVALID_ARGUMENTS;
  size_t out[MVR_MAX_DIMS];
  for (size_t i = 0; i < MVR_MAX_DIMS; ++i) out[i] = in->dims[i];
  out[0] = p->crop_w;
  out[1] = p->crop_h;
  write_shape(ndims, dims, in->ndims, out);
  return MVR_SUCCESS;
}
mvr_status mvr_crop_check(const mvr_crop_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->crop_type != 0) return MVR_INVALID_ARGUMENTS;
  if (in->ndims < 2) return MVR_MISMATCHED_DIMENSIONS;
  return rule(float_set(in) && p->crop_w <= in->dims[0] && p->crop_h <= in->dims[1]);
}

}  // extern "C"
