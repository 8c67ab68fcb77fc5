#include "mvr_roi_pooling_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

namespace {
mvr_status regions_rule(const mvr_tensor_desc* in, const mvr_tensor_desc* regions, const mvr_tensor_desc* out,
                        bool output_typed) {
  if (!is4d(in) || regions->ndims != 2 || !is4d(out) || !float_set(in)) return MVR_INVALID_ARGUMENTS;
  if (regions->data_type != in->data_type) return MVR_INVALID_ARGUMENTS;
  return rule(!output_typed || out->data_type == in->data_type);
}
}  // namespace

mvr_status mvr_roi_pooling_param_create(mvr_roi_pooling_param** out) { return create(out); }
mvr_status mvr_roi_pooling_param_destroy(mvr_roi_pooling_param* p) { return destroy(p, true); }
mvr_status mvr_roi_pooling_param_init(mvr_roi_pooling_param* p, size_t pooled_w, size_t pooled_h, float scale) {
  if (p == nullptr || pooled_w == 0 || pooled_h == 0 || !(scale > 0.0f)) return MVR_INVALID_ARGUMENTS;
  *p = {pooled_w, pooled_h, scale};
  return MVR_SUCCESS;
}
mvr_status mvr_roi_pooling_param_get(const mvr_roi_pooling_param* p, size_t* pooled_w, size_t* pooled_h, float* scale) {
  if (p == nullptr || pooled_w == nullptr || pooled_h == nullptr || scale == nullptr) return MVR_INVALID_ARGUMENTS;
  *pooled_w = p->pooled_w;
  *pooled_h = p->pooled_h;
  *scale = p->spatial_scale;
  return MVR_SUCCESS;
}
mvr_status mvr_roi_pooling_param_copy(const mvr_roi_pooling_param* s, mvr_roi_pooling_param* d) { return copy(s, d); }
mvr_status mvr_roi_pooling_output_shape(const mvr_roi_pooling_param* p, const mvr_tensor_desc* in,
                                        const mvr_tensor_desc* regions, size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || regions == nullptr || ndims == nullptr || dims == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {p->pooled_w, p->pooled_h, in->dims[2], regions->dims[1]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_roi_pooling_check(const mvr_roi_pooling_param* p, const mvr_tensor_desc* in,
                                 const mvr_tensor_desc* regions, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || regions == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return regions_rule(in, regions, out, false);
}

mvr_status mvr_psroi_pooling_param_create(mvr_psroi_pooling_param** out) { return create(out); }
mvr_status mvr_psroi_pooling_param_destroy(mvr_psroi_pooling_param* p) { return destroy(p, true); }
mvr_status mvr_psroi_pooling_param_init(mvr_psroi_pooling_param* p, size_t output_dim, size_t group_w, size_t group_h,
                                        float spatial_scale, float roi_scale) {
  if (p == nullptr || output_dim == 0 || group_w == 0 || group_h == 0 || !(spatial_scale > 0.0f))
    return MVR_INVALID_ARGUMENTS;
  *p = {output_dim, group_w, group_h, spatial_scale, roi_scale};
  return MVR_SUCCESS;
}
mvr_status mvr_psroi_pooling_param_init_unscaled(mvr_psroi_pooling_param* p, size_t output_dim, size_t group_w,
                                                 size_t group_h, float spatial_scale) {
  return mvr_psroi_pooling_param_init(p, output_dim, group_w, group_h, spatial_scale, 1.0f);
}
mvr_status mvr_psroi_pooling_param_get_unscaled(const mvr_psroi_pooling_param* p, size_t* output_dim, size_t* group_w,
                                                size_t* group_h, float* spatial_scale) {
  if (p == nullptr || output_dim == nullptr || group_w == nullptr || group_h == nullptr || spatial_scale == nullptr)
    return MVR_INVALID_ARGUMENTS;
  *output_dim = p->output_dim;
  *group_w = p->group_w;
  *group_h = p->group_h;
  *spatial_scale = p->spatial_scale;
  return MVR_SUCCESS;
}
mvr_status mvr_psroi_pooling_param_get(const mvr_psroi_pooling_param* p, size_t* output_dim, size_t* group_w,
                                       size_t* group_h, float* spatial_scale, float* roi_scale) {
  if (roi_scale == nullptr) return MVR_INVALID_ARGUMENTS;
  const mvr_status s = mvr_psroi_pooling_param_get_unscaled(p, output_dim, group_w, group_h, spatial_scale);
  if (s == MVR_SUCCESS) *roi_scale = p->roi_scale;
  return s;
}
mvr_status mvr_psroi_pooling_param_copy(const mvr_psroi_pooling_param* s, mvr_psroi_pooling_param* d) {
  return copy(s, d);
}
mvr_status mvr_psroi_pooling_output_shape(const mvr_psroi_pooling_param* p, const mvr_tensor_desc* in,
                                          const mvr_tensor_desc* regions, size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || regions == nullptr || ndims == nullptr || dims == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {p->group_w, p->group_h, p->output_dim, regions->dims[1]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_psroi_pooling_check(const mvr_psroi_pooling_param* p, const mvr_tensor_desc* in,
                                   const mvr_tensor_desc* regions, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || regions == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return regions_rule(in, regions, out, true);
}

}  // extern "C"
